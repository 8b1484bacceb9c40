// klune, the dice-game door: started by the BBS once per caller, or by the sysop with LOCAL.
//   klune KLUNE.CFG /FD [--dropfile PATH]   the caller on standard input/output
//   klune KLUNE.CFG LOCAL                   a local game on this terminal
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hatchway/door_program.h"
#include "hatchway/startup.h"
#include "klune/game.h"
#include "platform/command_line_convention.h"
#include "platform/path_resolver.h"

namespace {

// Standard error is the caller's line when it is the same socket or pipe as standard input or
// output (a BBS may hand the caller over on all three): the sysop's messages never go there.
// A terminal shared by all three is the sysop's own console.
bool StandardErrorIsTheCallersLine() {
  return !isatty(STDERR_FILENO) && hatchway::StandardErrorMayBeStdio();
}

// The game the framework plays the call with.
[[noreturn]] void PlayKlune(hatchway::Door& door, platform::RandomSource& random) {
  klune::RunGame(door, random);
}

int UsageError(const std::string& problem, const std::string& usage) {
  if (StandardErrorIsTheCallersLine()) return platform::kExitUsageError;
  return platform::UsageError("klune", problem, usage, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const hatchway::CommandLine command_line =
      hatchway::ParseCommandLine(args, [](const std::string& name) -> std::string {
        const char* value = std::getenv(name.c_str());
        return value ? value : "";
      });
  const std::string usage = hatchway::UsageText("klune");
  // A command line the door cannot run is the sysop's to fix, not a call that ended: the usage
  // and what was wrong on standard error, exit 2, and no file read or written (not even
  // HATCHW.ERR in whatever folder the sysop stands in).
  if (!command_line.refused.empty()) {
    std::string words;
    for (const std::string& w : command_line.refused) words += (words.empty() ? "" : ", ") + w;
    return UsageError("unknown switch on the command line: " + words, usage);
  }
  if (command_line.help) {
    std::cout << usage;
    return 0;
  }
  if (command_line.version) {
    std::cout << platform::VersionLine("klune") << '\n';
    return 0;
  }
  if (command_line.config_name.empty() && !command_line.local) {
    return UsageError("no configuration file named", usage);
  }
  // Root in a folder of the BBS's would leave the game's files root's: refused before any
  // file is made, with the command to type instead.
  std::vector<std::string> folders = {"."};
  if (!command_line.config_name.empty()) {
    const std::filesystem::path config = platform::ResolvePath(command_line.config_name);
    if (config.has_parent_path()) folders.push_back(config.parent_path().string());
  }
  std::vector<std::string> whole(argv, argv + argc);
  if (std::optional<std::string> refused =
          platform::RootInForeignFolders("klune", folders, whole)) {
    if (!StandardErrorIsTheCallersLine()) std::cerr << *refused;
    return platform::kExitRootRefused;
  }
  const hatchway::DoorGame game{
      .program_name = "klune", .set_identity = klune::SetDoorIdentity, .run = PlayKlune};
  return hatchway::RunDoorProgram(game, command_line);
}
