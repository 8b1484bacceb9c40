// The real klune program on a DOOR32.SYS socket, hung up on while it shows a notice with a
// pause of a few seconds: the door ends without sitting out the pause.
//
// The door's clock runs at a fifth of real speed here (every pause and time-out five times as
// long), so that a door that sat out its 3-second pause would take 15 real seconds to end,
// far past the bound below, while one that watches the line ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "klune/player_record_test_util.h"
#include "klune/socket_door_test_util.h"
#include "testing/held_file_lock.h"

namespace {

using klune::Door32Sys;
using klune::SocketDoor;
using klune::WriteKluneConfig;
using testing_support::TempDir;

TEST(DoorOnASocket, AHangUpDuringANoticePauseEndsTheDoorWithoutSittingItOut) {
  struct Case {
    const char* name;
    const char* notice;  // the text of the notice the caller hangs up on
    bool lock_player_file;
    int turns_today;  // the caller's turns of the day in KLUNE.USR
  } cases[] = {
      {"no turns left today", "maximum number", false, 99},
      {"the game's files busy", "Please try again", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("node1/door32.sys", Door32Sys(2, "5", "ANN LEE"));
    WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1/door32.sys").string()));
    const klune::PlayerRecord ann =
        klune::PlayerRecordOf("ANN LEE", "03", 250, 1, "03-02-26", c.turns_today);
    dir.Write("KLUNE.USR", klune::UsrBytes({ann}));
    std::unique_ptr<testing_support::HeldFileLock> lock;
    if (c.lock_player_file) {
      lock = std::make_unique<testing_support::HeldFileLock>(dir.path() / "KLUNE.USR", F_WRLCK);
      ASSERT_TRUE(lock->held());
    }
    std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05 x0.2");
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=0");
    env.push_back("KLUNE_LOCK_WAIT=1");
    SocketDoor door({dir.path(), {"KLUNE.CFG"}, env, 5, false, false});
    door.Pump(60000, c.notice);
    ASSERT_NE(door.data().find(c.notice), std::string::npos) << door.terminal().Dump();
    const auto hung_up = std::chrono::steady_clock::now();
    door.HangUp();
    const int code = door.WaitExit(8000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - hung_up);
    std::cout << c.name << ": exit " << took.count() << " ms after the hang-up\n";
    EXPECT_EQ(code, 0) << "the door still ran 8 s after the hang-up: it sat out the pause";
    // Nothing of the caller's changed; DOOR32.SYS is left as the BBS wrote it.
    lock.reset();
    EXPECT_EQ(dir.Read("KLUNE.USR"), klune::UsrBytes({ann}));
    EXPECT_EQ(dir.Read("node1/door32.sys"), Door32Sys(2, "5", "ANN LEE"));
  }
}

}  // namespace
