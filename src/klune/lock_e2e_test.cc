// The real klune program while another process holds a lock on one of the door's shared files
// and never lets it go by itself: a reader of KLUNE.USR (a backup, an editor, a hostile local
// user), or a holder of the jackpot's record. The caller sees the door waiting; SIGTERM ends
// the door within a second; without one the door gives up after its bounded wait and HATCHW.ERR
// says what was not saved; a lock let go in time costs nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/jackpot.h"
#include "klune/lock_test_util.h"
#include "klune/player_record.h"
#include "klune/player_record_test_util.h"
#include "klune/socket_door_test_util.h"
#include "testing/held_file_lock.h"

namespace {

using klune::BbsNode;
using klune::SocketDoor;
using testing_support::HeldFileLock;
using testing_support::PtyProcess;

const char kNotice[] = "- One Moment Please -";

using klune::UsrBytes;

// A player of March, the month the doors here run in.
klune::PlayerRecord BankedPlayer(const std::string& name, double points, int plays,
                                 const std::string& date, int turns) {
  return klune::PlayerRecordOf(name, "03", points, plays, date, turns);
}

// Another player, then the caller (who last played yesterday), as KLUNE.USR holds them.
const std::string kStoredBefore = UsrBytes({BankedPlayer("ANNE OTHER", 250, 3, "03-01-26", 2),
                                            BankedPlayer("JOHN Q PUBLIC", 120, 1, "03-01-26", 4)});

// The drop file's time of last change is set far back; WrittenBack() tells whether the door
// wrote it since.
class DropFileWatch {
 public:
  explicit DropFileWatch(const std::filesystem::path& path) : path_(path) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    before_ = std::filesystem::last_write_time(path);
  }
  bool WrittenBack() const { return std::filesystem::last_write_time(path_) != before_; }

 private:
  std::filesystem::path path_;
  std::filesystem::file_time_type before_;
};

struct LockedNode {
  explicit LockedNode(std::vector<std::string> env = {}) : env_(std::move(env)) {
    node.dir().Write("KLUNE.USR", kStoredBefore);
  }
  std::unique_ptr<PtyProcess> Start() { return node.Start("", env_); }
  std::filesystem::path Path(const char* name) const { return node.dir().path() / name; }

  BbsNode node{45};
  DropFileWatch drop_file{node.dir().path() / "node1" / "door.sys"};
  std::vector<std::string> env_;
};

TEST(LockHeldElsewhere, SigtermEndsTheWaitingDoorWithinASecond) {
  LockedNode n;
  HeldFileLock reader(n.Path("KLUNE.USR"), F_RDLCK);
  ASSERT_TRUE(reader.held());
  auto door = n.Start();
  door->Pump(10000, kNotice);
  ASSERT_NE(door->caller_output().find(kNotice), std::string::npos) << door->caller_output();
  door->Signal(SIGTERM);
  EXPECT_EQ(door->WaitExit(1000), 0) << "still running a second after SIGTERM";
  EXPECT_TRUE(n.drop_file.WrittenBack());
  EXPECT_EQ(n.node.MinutesLeftLine(), "45");
  EXPECT_EQ(n.node.dir().Read("KLUNE.USR"), kStoredBefore);
  EXPECT_EQ(n.node.dir().Read("HATCHW.ERR"), "");  // an ending the BBS asked for
}

TEST(LockHeldElsewhere, AtStartUpTheDoorGivesUpAndTellsTheCallerTheGameIsBusy) {
  LockedNode n({"KLUNE_LOCK_WAIT=2"});
  HeldFileLock reader(n.Path("KLUNE.USR"), F_RDLCK);
  auto door = n.Start();
  door->Pump(10000, kNotice);
  ASSERT_NE(door->caller_output().find(kNotice), std::string::npos) << door->caller_output();
  door->Pump(10000, "The game is busy");
  EXPECT_NE(door->caller_output().find("The game is busy. Please try again in a few minutes."),
            std::string::npos);
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  EXPECT_EQ(door->caller_output().find("Instructions"), std::string::npos);
  EXPECT_TRUE(n.drop_file.WrittenBack());
  EXPECT_EQ(n.node.dir().Read("KLUNE.USR"), kStoredBefore);
  klune::ExpectLockGivenUpLog(
      n.node.dir().Read("HATCHW.ERR"), 1302, "03-02-2026",
      "Hatchway: KLUNE.USR locked by another process; caller JOHN Q PUBLIC not admitted, "
      "nothing stored");
}

TEST(LockHeldElsewhere, MidGameTheDoorGivesUpAndLogsWhatWasNotSaved) {
  LockedNode n({"KLUNE_LOCK_WAIT=2"});
  auto door = n.Start();
  door->Pump(15000, "Instructions");
  door->TypeAsCaller("n");
  door->Pump(15000, "Roll Dice");
  ASSERT_NE(door->caller_output().find("Roll Dice"), std::string::npos);
  // The entry of the day is stored; from here a reader holds the file.
  const std::string stored = n.node.dir().Read("KLUNE.USR");
  EXPECT_EQ(stored, UsrBytes({BankedPlayer("ANNE OTHER", 250, 3, "03-01-26", 2),
                              BankedPlayer("JOHN Q PUBLIC", 120, 2, "03-02-26", 1)}));
  HeldFileLock reader(n.Path("KLUNE.USR"), F_RDLCK);
  door->TypeAsCaller("S");  // banks nothing, but ends the turn: the turn count is to be saved
  door->Pump(10000, "Your game ends here");
  EXPECT_NE(door->caller_output().find(kNotice), std::string::npos);
  EXPECT_NE(door->caller_output().find("The game's files are busy. Your game ends here."),
            std::string::npos);
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  EXPECT_TRUE(n.drop_file.WrittenBack());
  EXPECT_EQ(n.node.dir().Read("KLUNE.USR"), stored);  // what was stored stays
  klune::ExpectLockGivenUpLog(
      n.node.dir().Read("HATCHW.ERR"), 1303, "03-02-2026",
      "Hatchway: KLUNE.USR locked by another process; not saved: player JOHN Q PUBLIC, "
      "points 0, turns 1");
}

TEST(LockHeldElsewhere, ALockLetGoInTimeCostsNothing) {
  LockedNode n;
  HeldFileLock reader(n.Path("KLUNE.USR"), F_RDLCK);
  auto door = n.Start();
  door->Pump(10000, kNotice);
  ASSERT_NE(door->caller_output().find(kNotice), std::string::npos) << door->caller_output();
  door->Pump(1000);
  EXPECT_EQ(door->caller_output().find("Instructions"), std::string::npos);
  EXPECT_EQ(n.node.dir().Read("KLUNE.USR"), kStoredBefore);  // nothing written while held
  reader.Release();
  door->Pump(15000, "Instructions");
  ASSERT_NE(door->caller_output().find("Instructions"), std::string::npos);
  door->TypeAsCaller("n");
  door->Pump(15000, "Roll Dice");
  door->TypeAsCaller("q");
  EXPECT_EQ(door->AnswerPausesUntilExit(15000), 0);
  EXPECT_EQ(n.node.dir().Read("KLUNE.USR"),
            UsrBytes({BankedPlayer("ANNE OTHER", 250, 3, "03-01-26", 2),
                      BankedPlayer("JOHN Q PUBLIC", 120, 2, "03-02-26", 1)}));
  EXPECT_EQ(n.node.dir().Read("HATCHW.ERR"), "");
  EXPECT_TRUE(n.drop_file.WrittenBack());
}

// Two nodes in one folder, the second a socket door started from DOOR32.SYS (which has no
// record-locking line): while a test process holds the jackpot's record, both wait for it,
// and neither changes the jackpot.
TEST(LockHeldElsewhere, ADoor32NodeWaitsForTheJackpotLikeTheOthers) {
  BbsNode node(45);
  const testing_support::TempDir& dir = node.dir();
  dir.Write("node2/door32.sys", klune::Door32Sys(2, "5", "JANE ROE", 2));
  klune::WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node2/door32.sys").string()),
                          "KLUNE2.CFG");
  const std::string jackpot = klune::EncodeJackpotRecord(klune::JackpotRecord{5000, {}});
  dir.Write("Jackpot", jackpot);

  // The socket door first: its terminal answers the door's questions only while pumped.
  SocketDoor door32({dir.path(),
                     {"KLUNE2.CFG"},
                     testing_support::FakeTimeEnv("2026-03-02 12:00:05"),
                     5,
                     false,
                     false});
  door32.Pump(15000, "Instructions");
  auto door_sys = node.Start();
  door_sys->Pump(15000, "Instructions");
  ASSERT_NE(door_sys->caller_output().find("Instructions"), std::string::npos);
  ASSERT_NE(door32.data().find("Instructions"), std::string::npos) << door32.terminal().Dump();
  door_sys->TypeAsCaller("n");
  door32.Send("n");
  door_sys->Pump(15000, "Roll Dice");
  door32.Pump(15000, "Roll Dice");
  ASSERT_NE(door_sys->caller_output().find("Roll Dice"), std::string::npos);
  ASSERT_NE(door32.data().find("Roll Dice"), std::string::npos) << door32.terminal().Dump();

  {
    HeldFileLock holder(dir.path() / "Jackpot", F_WRLCK, 0, klune::kJackpotRecordSize);
    ASSERT_TRUE(holder.held());
    // Each caller rolls: whatever the dice, the jackpot is read (and maybe added to) next.
    door_sys->TypeAsCaller("\r");
    door32.Send("\r");
    door_sys->Pump(10000, kNotice);
    door32.Pump(10000, kNotice);
    EXPECT_NE(door_sys->caller_output().find(kNotice), std::string::npos);
    EXPECT_NE(door32.data().find(kNotice), std::string::npos) << door32.terminal().Dump();
    door32.Pump(500);
    EXPECT_EQ(dir.Read("Jackpot"), jackpot);  // neither node wrote it while it was held
  }
  // Let go: both go on and can quit as usual.
  door_sys->TypeAsCaller("q");
  door32.Send("q");
  EXPECT_EQ(door_sys->AnswerPausesUntilExit(15000), 0);
  EXPECT_EQ(door32.AnswerPausesUntilExit(15000), 0);
  EXPECT_TRUE(door32.terminal().Contains("Thank you for using KLUNE")) << door32.terminal().Dump();
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
}

}  // namespace
