// scorlink-nightly: the nightly event of one BBS in an inter-BBS league carried by binkd.
// The command line is parsed here; everything else is the nightly library's.
#include <iostream>
#include <string>
#include <vector>

#include "nightly/nightly_options.h"
#include "nightly/nightly_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  nightly::ParsedOptions parsed = nightly::ParseOptions(args);
  switch (parsed.kind) {
    case nightly::ParsedOptions::Kind::kHelp:
      std::cout << nightly::UsageText();
      return nightly::kExitDone;
    case nightly::ParsedOptions::Kind::kVersion:
      std::cout << "scorlink-nightly " << KLUNE_VERSION << "\n";
      return nightly::kExitDone;
    case nightly::ParsedOptions::Kind::kError:
      std::cerr << "scorlink-nightly: " << parsed.error << "\n" << nightly::UsageText();
      return nightly::kExitUsage;
    case nightly::ParsedOptions::Kind::kRun:
      break;
  }
  return nightly::RunNightly(parsed.options, std::cout);
}
