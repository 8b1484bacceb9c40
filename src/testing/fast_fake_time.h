#ifndef TESTING_FAST_FAKE_TIME_H_
#define TESTING_FAST_FAKE_TIME_H_

// FakeTimeEnv with a clock that runs `speed` times as fast as the real one, for a real program
// whose waits (the pause after an error, a stalled caller's time-out) a test would otherwise sit
// through: the wall clock starts at `when`, and it and the monotonic clock both run `speed`
// times as fast, so each of the program's waits keeps its length on the program's own clocks
// and passes in a fraction of the real time.

#include <string>
#include <vector>

#include "testing/pty_process.h"

namespace testing_support {

inline std::vector<std::string> FastFakeTimeEnv(const std::string& when, int speed) {
  std::vector<std::string> env;
  for (std::string& e : FakeTimeEnv(when)) {
    if (e.rfind("FAKETIME_DONT_FAKE_MONOTONIC=", 0) == 0) continue;
    if (e.rfind("FAKETIME=", 0) == 0) e += " x" + std::to_string(speed);
    env.push_back(std::move(e));
  }
  return env;
}

}  // namespace testing_support

#endif  // TESTING_FAST_FAKE_TIME_H_
