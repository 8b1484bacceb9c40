/*
 * Gives the package's shared command-line answers: help and version text, the usage-error line
 * with exit code 2, shell quoting of words, and the refusal of root in a folder owned by another
 * user. RootInForeignFolders tries each folder in turn through RootInForeignFolder, which builds
 * the command to type instead from ShellQuoted words. A program must run that check before it
 * creates any file, because the refusal promises that nothing was changed.
 */
#include "platform/command_line_convention.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "platform/errors.h"

#ifndef KLUNE_VERSION
#error "KLUNE_VERSION must be defined by the build"
#endif

namespace platform {

std::string_view PackageVersion() { return KLUNE_VERSION; }

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + std::string(PackageVersion());
}

bool IsHelpOrVersion(std::string_view word) { return word == "--help" || word == "--version"; }

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       std::string_view program, std::string_view usage,
                                       std::ostream& out) {
  // Only a lone word is answered; an empty list or "--help x" gets nullopt, so the caller can
  // report the problem itself.
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help") {
    out << usage << std::flush;
    return 0;
  }
  if (args[0] == "--version") {
    out << VersionLine(program) << '\n' << std::flush;
    return 0;
  }
  return std::nullopt;
}

int UsageError(std::string_view program, std::string_view problem, std::string_view usage,
               std::ostream& err) {
  err << program << ": " << problem << '\n' << usage << std::flush;
  return kExitUsageError;
}

std::string ShellQuoted(std::string_view word) {
  // An unquoted empty word would vanish from the shell's command line, so it becomes ''.
  if (word.empty()) return "''";
  bool plain = true;
  for (char c : word) {
    // Only letters, digits and these marks pass unquoted; a space, a quote or a '$' forces the
    // whole word into quotes.
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
    if (!safe) plain = false;
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing escapes inside single quotes, so each quote ends the quoted run, adds an escaped
      // quote and reopens it: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::optional<std::string> RootInForeignFolder(std::string_view program, const std::string& folder,
                                               const std::vector<std::string>& argv) {
  if (geteuid() != 0) return std::nullopt;
  struct stat st {};
  // A missing path, a non-directory or a root-owned folder is never refused.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == 0) return std::nullopt;
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::canonical(folder, ec);
  // When the path cannot be resolved, the message shows the folder as it was given.
  if (ec) shown = folder;
  const std::string owner = UserName(st.st_uid);
  // Under sudo the file mask is the usual 022, which would leave new files closed to the
  // folder's group: the command sets the mask the BBS's start script sets.
  std::string inner = "umask 007; exec";
  for (const std::string& word : argv) inner += " " + ShellQuoted(word);
  // The inner line is quoted a second time as the one argument of sh -c: argv {"prog", "A B", "C"}
  // gives inner "umask 007; exec prog 'A B' C", then sh -c 'umask 007; exec prog '\''A B'\'' C'.
  const std::string command = "sudo -u " + ShellQuoted(owner) + " sh -c " + ShellQuoted(inner);
  return std::string(program) + ": not run as root in " + shown.string() + ", which belongs to " +
         owner + ": the files it made there would be root's, and the BBS (running as " + owner +
         ") could not write them. Nothing was changed. Run it as the folder's owner:\n    " +
         command + "\n";
}

std::optional<std::string> RootInForeignFolders(std::string_view program,
                                                const std::vector<std::string>& folders,
                                                const std::vector<std::string>& argv) {
  for (const std::string& folder : folders) {
    if (std::optional<std::string> refused = RootInForeignFolder(program, folder, argv)) {
      return refused;
    }
  }
  return std::nullopt;
}

}  // namespace platform
