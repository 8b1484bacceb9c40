// scorlink: the score-exchange utility, run in the door's directory by a nightly BBS event.
//   scorlink KLUNE KLUNE.CFG        as a node
//   scorlink KLUNE KLUNE.CFG HUB    as the hub
// With SCORLINK_WEB=DIR set, a completed run also writes DIR/klune-standings.{json,html}.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/clock.h"
#include "scorlink/scorlink_run.h"
#include "scorlink/standings_web.h"

int main(int argc, char** argv) {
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
