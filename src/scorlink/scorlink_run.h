#ifndef SCORLINK_SCORLINK_RUN_H_
#define SCORLINK_SCORLINK_RUN_H_

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "scorlink/standings_web.h"

namespace scorlink {

struct RunOptions {
  std::filesystem::path Dir;  // the door's directory; empty = the current directory
  std::string CommandTail;    // "KLUNE KLUNE.CFG HUB"
  platform::Clock* Clock = nullptr;
  std::ostream* ScreenOut = nullptr;
  std::filesystem::path WebDir;      // where the web standings go; empty = none
  std::string WebTitle;              // the league's title on the web page; empty = none
  std::string WebHub;                // the hub's BBS name for a node's web page; empty = none
  WebPageSettings WebPage;           // the sysop's own parts of the web page
  std::ostream* ErrorOut = nullptr;  // where a web page not written is told; null = nowhere
};

enum class RunOutcome {
  kCompleted,         // files rewritten, packet written
  kCommandLineError,  // error screen shown; nothing read or written
  kStopped,           // stopped before writing a score file (or a write failed); see the log
  kWebNotWritten,     // completed as kCompleted, but the web standings were not all written
};

// One whole exchange run, including any restarts after rejected packets (done in this
// process: each attempt starts from a fresh state, so only files carry over).
RunOutcome RunScorlink(const RunOptions& options);

// The process exit code for an outcome: 0 completed, 1 command-line error, 2 stopped, 3
// completed without the web standings.
int ExitCodeFor(RunOutcome outcome);

}  // namespace scorlink

#endif  // SCORLINK_SCORLINK_RUN_H_
