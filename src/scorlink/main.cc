// scorlink: the score-exchange utility, run in the door's directory by a nightly BBS event.
//   scorlink KLUNE KLUNE.CFG        as a node
//   scorlink KLUNE KLUNE.CFG HUB    as the hub
// With SCORLINK_WEB=DIR set, a completed run also writes DIR/klune-standings.{json,html}.
#include <cstdlib>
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
  return scorlink::ExitCodeFor(scorlink::RunScorlink(options));
}
