// scorlink-nightly: the nightly event of one BBS in an inter-BBS league carried by binkd.
// The command line is parsed here; everything else is the nightly library's.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "nightly/nightly_options.h"
#include "nightly/nightly_run.h"
#include "platform/command_line_convention.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  nightly::ParsedOptions parsed = nightly::ParseOptions(args);
  switch (parsed.kind) {
    case nightly::ParsedOptions::Kind::kHelp:
      std::cout << nightly::UsageText();
      return nightly::kExitDone;
    case nightly::ParsedOptions::Kind::kVersion:
      std::cout << platform::VersionLine("scorlink-nightly") << "\n";
      return nightly::kExitDone;
    case nightly::ParsedOptions::Kind::kError:
      return platform::UsageError("scorlink-nightly", parsed.error, nightly::UsageText(),
                                  std::cerr);
    case nightly::ParsedOptions::Kind::kRun:
      break;
  }
  // The event makes files in the door folder and its spool: never as root in folders of the
  // BBS's user.
  std::vector<std::string> whole(argv, argv + argc);
  if (std::optional<std::string> refused = platform::RootInForeignFolders(
          "scorlink-nightly", {parsed.options.door_dir.string(), parsed.options.spool.string()},
          whole)) {
    std::cerr << *refused;
    return platform::kExitRootRefused;
  }
  return nightly::RunNightly(parsed.options, std::cout);
}
