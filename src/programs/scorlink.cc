// scorlink: the score-exchange utility, run in the door's directory by a nightly BBS event.
//   scorlink KLUNE KLUNE.CFG        as a node
//   scorlink KLUNE KLUNE.CFG HUB    as the hub
// With SCORLINK_WEB=DIR set, a completed run also writes DIR/klune-standings.{json,html} and
// adds each closed month to DIR/klune-winners.jsonl; SCORLINK_WEB_TITLE and SCORLINK_WEB_HUB
// name the league on the page; SCORLINK_WEB_ADDRESSES, _HEADER, _FOOTER, _ABOUT and _NEXT add
// the sysop's own parts. A page that cannot be written is said on stderr, exit code 3.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line_convention.h"
#include "scorlink/scorlink_run.h"
#include "scorlink/standings_web.h"

namespace {

constexpr char kUsage[] =
    "usage: scorlink DOOR CONFIG [HUB]\n"
    "       scorlink --help | --version\n"
    "Run in the door's folder, usually from the BBS's nightly event: merges this BBS's scores\n"
    "with the packets received from the league, writes the packet for the other side and logs\n"
    "every step in SCORLINK.LOG.\n"
    "  DOOR    the door's short name, for example KLUNE\n"
    "  CONFIG  the door's configuration file, for example KLUNE.CFG\n"
    "  HUB     run as the league's hub, taking up the packets of every member BBS\n"
    "With SCORLINK_WEB=DIR set, a completed run also writes the standings as web pages in DIR.\n";

}  // namespace

int main(int argc, char** argv) {
  // No door's short name starts with "-": a first word that does is an option of this
  // program, never part of the exchange's own command line (whose errors have their screens).
  if (argc > 1 && argv[1][0] == '-') {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (std::optional<int> answered =
            platform::AnswerHelpOrVersion(args, "scorlink", kUsage, std::cout)) {
      return *answered;
    }
    const std::string& option = args[0];
    return platform::UsageError("scorlink",
                                platform::IsHelpOrVersion(option) ? option + " takes no other words"
                                                                  : "unknown option " + option,
                                kUsage, std::cerr);
  }
  // The exchange makes and replaces files in this folder: never as root in a folder of the
  // BBS's user.
  if (std::optional<std::string> refused = platform::RootInForeignFolder(
          "scorlink", ".", std::vector<std::string>(argv, argv + argc))) {
    std::cerr << *refused;
    return platform::kExitRootRefused;
  }
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  platform::RealClock clock;
  scorlink::RunOptions options;
  options.CommandTail = tail;
  options.Clock = &clock;
  options.ScreenOut = &std::cout;
  if (const char* web = std::getenv(scorlink::kWebDirVariable); web != nullptr && *web != '\0') {
    options.WebDir = web;
  }
  if (const char* title = std::getenv(scorlink::kWebTitleVariable)) options.WebTitle = title;
  if (const char* hub = std::getenv(scorlink::kWebHubVariable)) options.WebHub = hub;
  options.WebPage = scorlink::WebPageSettingsFromEnvironment();
  options.ErrorOut = &std::cerr;
  // Every failure inside a run ends the run with a line in the log; this is the last guard,
  // so that nothing ever ends the program with an uncaught exception.
  try {
    return scorlink::ExitCodeFor(scorlink::RunScorlink(options));
  } catch (const std::exception& e) {
    std::cout << "\r\nSCORLINK stopped: " << e.what() << "\r\n" << std::flush;
  } catch (...) {
    std::cout << "\r\nSCORLINK stopped: unexpected error\r\n" << std::flush;
  }
  return scorlink::ExitCodeFor(scorlink::RunOutcome::kStopped);
}
