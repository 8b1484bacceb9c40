#ifndef PLATFORM_COMMAND_LINE_CONVENTION_H_
#define PLATFORM_COMMAND_LINE_CONVENTION_H_

// The command-line rules every program of the package follows, in one place:
//   PROGRAM --help      the usage on standard output, exit 0
//   PROGRAM --version   "PROGRAM 1.5.0" (the package's version) on standard output, exit 0
//   a wrong option or a missing argument: "PROGRAM: what was wrong", then the usage, on
//   standard error, exit 2, and no file touched.
// And one rule against a trap: root running a program in a folder that belongs to another
// user would leave files there that the folder's owner (the BBS) cannot write. Each program
// refuses that before it creates anything and says what to type instead.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kExitUsageError = 2;

// The package's version, as the build gives it ("1.5.0").
std::string_view PackageVersion();

// "PROGRAM 1.5.0".
std::string VersionLine(std::string_view program);

// `args` is exactly "--help" or exactly "--version": its answer goes to `out` and the exit
// code (0) is returned. Anything else: nothing is written and nullopt is returned.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       std::string_view program, std::string_view usage,
                                       std::ostream& out);

// "PROGRAM: PROBLEM" and the usage on `err`; returns kExitUsageError.
int UsageError(std::string_view program, std::string_view problem, std::string_view usage,
               std::ostream& err);

// Words starting with "-" that are --help or --version next to other words: "--help takes
// no other words" style problems are named by the caller; this only says whether `word` is one
// of the two.
bool IsHelpOrVersion(std::string_view word);

// The root trap. When this process runs as root and `folder` belongs to another user, the
// message that refuses the run: why, and the command to type instead (`sudo -u OWNER` and the
// program's own words, quoted for the shell). Otherwise nullopt. `argv` is the program's whole
// command line, its name first.
std::optional<std::string> RootInForeignFolder(std::string_view program, const std::string& folder,
                                               const std::vector<std::string>& argv);

// The same test for several folders (the first that refuses wins); folders that do not exist
// are skipped.
std::optional<std::string> RootInForeignFolders(std::string_view program,
                                                const std::vector<std::string>& folders,
                                                const std::vector<std::string>& argv);

// The exit code of a run refused by the root trap.
inline constexpr int kExitRootRefused = 1;

// A word quoted for a POSIX shell when it needs to be ("KLUNE.CFG" stays as it is).
std::string ShellQuoted(std::string_view word);

}  // namespace platform

#endif  // PLATFORM_COMMAND_LINE_CONVENTION_H_
