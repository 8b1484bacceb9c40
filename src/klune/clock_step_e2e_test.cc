// The real klune program with its clock changed under it while the caller waits: the
// daylight-saving changes of New York and a clock put back and forward by an hour. The caller
// is neither timed out nor charged or refunded the hour: the minutes written back are the
// minutes the call really took.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "testing/files.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::BbsNode;
using testing_support::PtyProcess;

// Seconds since the epoch of a UTC date and time.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));
}

// libfaketime reads this file on every clock reading: "+N" puts the door's wall clock N
// seconds after the real one, and rewriting it steps the clock while the door runs.
void SetOffset(const std::filesystem::path& file, int64_t seconds) {
  testing_support::WriteFile(file, (seconds >= 0 ? "+" : "") + std::to_string(seconds) + "\n");
}

TEST(ClockStepsOnTheRealDoor, NoTimeOutAndTheRealMinutesWrittenBack) {
  struct Case {
    const char* name;
    int64_t start_utc;  // the wall clock when the door starts
    int64_t step;       // seconds the clock is stepped by, 5 seconds into the wait
  } cases[] = {
      // 01:59:50 EST; at 02:00 the clocks go forward to 03:00 EDT.
      {"spring forward, New York", Utc(2026, 3, 8, 6, 59, 50), 0},
      // 01:59:50 EDT; at 02:00 the clocks go back to 01:00 EST.
      {"fall back, New York", Utc(2026, 11, 1, 5, 59, 50), 0},
      {"clock put back an hour", Utc(2026, 3, 2, 16, 59, 50), -3600},
      {"clock put forward an hour", Utc(2026, 3, 2, 16, 59, 50), 3600},
  };
  // The four calls run side by side, each on a node of its own, and go through the same
  // steps together: each caller waits at least as long as a caller alone would.
  struct Call {
    const Case* c = nullptr;
    std::unique_ptr<BbsNode> node;
    std::filesystem::path rc;
    int64_t offset = 0;
    std::unique_ptr<PtyProcess> door;
    std::chrono::steady_clock::time_point started;
  };
  std::vector<Call> calls;
  for (const Case& c : cases) {
    Call call;
    call.c = &c;
    call.node = std::make_unique<BbsNode>(45);
    call.rc = call.node->dir().path() / "faketime.rc";
    call.offset = c.start_utc - static_cast<int64_t>(time(nullptr));
    SetOffset(call.rc, call.offset);
    std::vector<std::string> env;
    for (const std::string& e : testing_support::FakeTimeEnv("2026-03-02 12:00:00")) {
      if (e.rfind("FAKETIME=", 0) != 0 && e.rfind("TZ=", 0) != 0) env.push_back(e);
    }
    env.push_back("FAKETIME_TIMESTAMP_FILE=" + call.rc.string());
    env.push_back("FAKETIME_NO_CACHE=1");
    env.push_back("TZ=America/New_York");
    call.started = std::chrono::steady_clock::now();
    call.door = call.node->StartWithEnvironment(env);
    calls.push_back(std::move(call));
  }
  // Reads what every door sends for `ms`.
  auto pump_all = [&calls](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      for (Call& call : calls) call.door->Pump(20);
    }
  };
  for (Call& call : calls) call.door->Pump(5000, "Instructions");
  // The callers think it over at the prompt while the clocks change.
  pump_all(5000);
  for (Call& call : calls) {
    if (call.c->step != 0) SetOffset(call.rc, call.offset + call.c->step);
  }
  pump_all(9000);
  for (Call& call : calls) call.door->TypeAsCaller("n");
  for (Call& call : calls) call.door->Pump(3000, "Roll Dice");
  for (Call& call : calls) call.door->TypeAsCaller("q");
  for (Call& call : calls) {
    SCOPED_TRACE(call.c->name);
    PtyProcess& door = *call.door;
    EXPECT_EQ(door.AnswerPausesUntilExit(15000), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - call.started)
                             .count();
    testing_support::VirtualTerminal vt;
    vt.Feed(door.caller_output());
    const std::string& out = door.caller_output();
    EXPECT_EQ(out.find("Keyboard timeout"), std::string::npos) << vt.Dump();
    EXPECT_EQ(out.find("has expired"), std::string::npos) << vt.Dump();
    EXPECT_NE(out.find("Thank you for using"), std::string::npos) << vt.Dump();
    // The door started at hh:59:50 or a moment later and ran for `seconds`, crossing one
    // minute boundary of its own clock: one minute used of the 45.
    ASSERT_LT(seconds, 65) << "too slow to tell the minutes apart";
    EXPECT_EQ(call.node->MinutesLeftLine(), "44");
    EXPECT_EQ(call.node->dir().Read("HATCHW.ERR"), "");
  }
}

}  // namespace
