#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

// What the start-up benchmarks share: the sample files, a BBS caller's DOOR.SYS, and the wait
// of a caller whose terminal answers the door's position requests at once.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files.h"
#include "testing/pty_process.h"
#include "testing/virtual_terminal.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline std::string ReadSample(const char* name) {
  return testing_support::ReadFile(std::string(KLUNE_SOURCE_DIR) + "/samples/" + name);
}

// The caller BENCH CALLER. The 32-line form has no record-locking line; the 52-line one asks
// for locking (line 40).
inline std::string DoorSys(bool long_form = false) {
  const char* lines[] = {
      "COM1:",    "38400",        "8",    "1",   "38400", "Y",  "N",    "Y",
      "N",        "BENCH CALLER", "TOWN", "555", "555",   "PW", "100",  "5",
      "01-01-26", "2700",         "45",   "GR",  "24",    "Y",  "1",    "1",
      "12-31-99", "42",           "Z",    "0",   "0",     "0",  "9999", "01-01-70"};
  const char* more[] = {"/BBS",     "/BBS", "SYSOP", "",  "00:00", "N", "N", "Y", "7", "0",
                        "01-01-26", "",     "",      "0", "0",     "0", "0", "",  "0", "0"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  if (long_form) {
    for (const char* l : more) out += std::string(l) + "\r\n";
  }
  return out;
}

// One BBS call of `program KLUNE.CFG /FD` in `dir`: the caller's terminal (the test terminal)
// answers every position request as soon as it arrives. Milliseconds from start until `text`
// is on the caller's screen (-1 when not within `limit_ms`).
inline double CallerWaitFor(const std::string& program, const testing_support::TempDir& dir,
                            std::string_view text, int limit_ms) {
  const auto start = Clock::now();
  testing_support::PtyProcess door({program, {"KLUNE.CFG", "/FD"}, dir.path(), {}, true});
  testing_support::VirtualTerminal terminal;
  size_t fed = 0;
  double ms = -1;
  while (Millis(Clock::now() - start) < limit_ms) {
    door.Pump(2);
    const std::string& out = door.caller_output();
    if (out.size() > fed) {
      terminal.Feed(std::string_view(out).substr(fed));
      fed = out.size();
      const std::string replies = terminal.TakeReplies();
      if (!replies.empty()) door.TypeAsCaller(replies);
    }
    if (terminal.Contains(text)) {
      ms = Millis(Clock::now() - start);
      break;
    }
  }
  door.HangUpCaller();
  door.WaitExit(3000);
  return ms;
}

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_
