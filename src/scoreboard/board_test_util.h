#ifndef SCOREBOARD_BOARD_TEST_UTIL_H_
#define SCOREBOARD_BOARD_TEST_UTIL_H_

// Test support for the score boards: files in a temporary directory, screens at the moment of
// each page change, and a look at who waits for a file lock.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "scoreboard/board_text.h"
#include "testing/files.h"
#include "testing/virtual_terminal.h"

namespace scoreboard {

using testing_support::ReadFile;
using testing_support::WriteFile;

inline std::string Blanks(size_t n) { return std::string(n, ' '); }

inline RankedPlayer Ranked(const std::string& name, double points,
                           const std::string& date = "04-05-94") {
  return RankedPlayer{PadTo(name, 30), points, date};
}

// The caller's screen after the bytes before the `k`-th "ESC[2J" (k from 1); all bytes when
// there are fewer.
inline void FeedUpToClear(testing_support::VirtualTerminal& vt, const std::string& sent, int k) {
  size_t pos = std::string::npos;
  size_t from = 0;
  for (int i = 0; i < k; ++i) {
    pos = sent.find("\x1b[2J", from);
    if (pos == std::string::npos) break;
    from = pos + 1;
  }
  vt.Feed(pos == std::string::npos ? sent : sent.substr(0, pos));
}

inline int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
    ++n;
  return n;
}

// A wait for a lock that never gives up and counts the times it found the lock held by
// another open, so a test can see that a writer is waiting rather than writing.
class CountingLockWait : public platform::LockWait {
 public:
  bool Pause(int64_t) override {
    ++pauses_;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  int64_t NowMillis() override { return 0; }
  // Waits (bounded, not timed: the test fails if it never happens) until the lock has been
  // found held at least once.
  bool SawLockHeld() const {
    for (int tries = 0; tries < 5000; ++tries) {
      if (pauses_ > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  std::atomic<int> pauses_{0};
};

}  // namespace scoreboard

#endif  // SCOREBOARD_BOARD_TEST_UTIL_H_
