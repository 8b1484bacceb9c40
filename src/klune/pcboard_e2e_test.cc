// The real klune program on a PCBoard node: PCBOARD.SYS, PCBOARD.DAT and the users file as the
// BBS leaves them, "klune KLUNE.CFG /FD" with the caller on a socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/pcboard_layout.h"
#include "klune/bbs_node_test_util.h"
#include "testing/virtual_terminal.h"

namespace {

using testing_support::JoinLines;
using testing_support::PtyProcess;
using testing_support::TempDir;

// A PCBoard node in a temporary directory: node1/ holds pcboard.sys, pcboard.dat and the users
// file, in lower case; the door's directory holds KLUNE.CFG naming NODE1/PCBOARD.SYS.
class PcboardNode {
 public:
  PcboardNode() {
    using namespace dropfiles;
    std::string sys(pcbsys::kRecordSize, ' ');
    EncodeText(sys, pcbsys::kDisplay, 2, "-1");
    EncodeText(sys, pcbsys::kPrinter, 2, " 0");
    EncodeText(sys, pcbsys::kPageBell, 2, " 0");
    EncodeText(sys, pcbsys::kAlarm, 2, " 0");
    EncodeText(sys, pcbsys::kErrorCorrected, 2, "-1");
    EncodeText(sys, pcbsys::kGraphics, 1, "Y");
    EncodeText(sys, pcbsys::kNodeChat, 1, "A");
    EncodeText(sys, pcbsys::kPortBaud, 5, "38400");
    EncodeText(sys, pcbsys::kConnectBaud, 5, "14400");
    EncodeInt16(sys, pcbsys::kUserRecord, 2);
    EncodeText(sys, pcbsys::kFirstName, 15, "JOHN");
    EncodeText(sys, pcbsys::kPassword, 12, "SECRET");
    EncodeInt16(sys, pcbsys::kLogonMinute, 12 * 60);
    EncodeInt16(sys, pcbsys::kMinutesUsed, 0);
    EncodeText(sys, pcbsys::kLogonTime, 5, "12:00");
    EncodeInt16(sys, pcbsys::kTimeAllowed, 90);
    EncodeInt16(sys, pcbsys::kKilobytesAllowed, 1024);
    EncodeText(sys, pcbsys::kFullName, 25, "JOHN Q PUBLIC");
    EncodeInt16(sys, pcbsys::kMinutesLeft, 45);
    EncodeByte(sys, pcbsys::kNode, 1);
    EncodeText(sys, pcbsys::kComPort, 1, "1");
    dir_.Write("node1/pcboard.sys", sys);

    std::vector<std::string> dat;
    for (int n = 1; n <= 119; ++n) dat.push_back("DAT LINE " + std::to_string(n));
    dat[28] = UpperCase((dir_.path() / "node1" / "users").string());
    dat[77] = "0";
    dat[89] = "-1";
    dir_.Write("node1/pcboard.dat", JoinLines(dat));

    std::string user(pcbuser::kRecordSize, ' ');
    EncodeText(user, 0, 25, "JOHN Q PUBLIC");
    EncodeText(user, pcbuser::kLastCall, 6, "931204");
    EncodeByte(user, pcbuser::kSecurity, 50);
    EncodeByte(user, pcbuser::kPageLength, 24);
    users_ = std::string(pcbuser::kRecordSize, 'S') + user;
    dir_.Write("node1/users", users_);

    dir_.Write("KLUNE.CFG", klune::SampleKluneConfig(
                                UpperCase((dir_.path() / "node1" / "pcboard.sys").string())));
  }

  std::unique_ptr<PtyProcess> Start() {
    // The caller below answers one position request, so the character set is set, not asked.
    std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05");
    env.push_back("KLUNE_CHARSET=cp437");
    auto door = std::make_unique<PtyProcess>(
        PtyProcess::Options{klune::kKlune, {"KLUNE.CFG", "/FD"}, dir_.path(), env, true});
    door->Pump(5000, "\x1b[6n");  // the caller's terminal answers the ANSI question
    door->TypeAsCaller("\x1b[1;1R");
    return door;
  }
  const TempDir& dir() const { return dir_; }
  const std::string& users() const { return users_; }

 private:
  TempDir dir_;
  std::string users_;
};

TEST(DoorOnAPcboardNode, CallerPlaysAndQuits) {
  PcboardNode node;
  auto door = node.Start();
  door->Pump(5000, "Instructions");
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  door->TypeAsCaller("q");
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  std::string sys = node.dir().Read("node1/pcboard.sys");
  EXPECT_EQ(dropfiles::DecodeInt16(sys, dropfiles::pcbsys::kMinutesLeft), 45);
  EXPECT_EQ(node.dir().Read("node1/users"), node.users());  // record 2 stored as it was read
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
}

TEST(DoorOnAPcboardNode, UsersFileRemovedDuringTheCallIsNotMadeAgain) {
  PcboardNode node;
  auto door = node.Start();
  door->Pump(5000, "Instructions");
  std::filesystem::remove(node.dir().path() / "node1" / "users");
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  door->TypeAsCaller("q");
  EXPECT_EQ(door->AnswerPausesUntilExit(10000), 0);
  testing_support::VirtualTerminal vt;
  vt.Feed(door->caller_output());
  EXPECT_TRUE(vt.Contains("Thank you for using KLUNE")) << vt.Dump();
  // Not created anew, under any spelling of its name.
  for (const auto& entry : std::filesystem::directory_iterator(node.dir().path() / "node1")) {
    EXPECT_NE(dropfiles::UpperCase(entry.path().filename().string()), "USERS");
  }
  // The error is in the log, and the rest of the write-back was done.
  std::string log = node.dir().Read("HATCHW.ERR");
  EXPECT_NE(log.find("ERROR #  53  AT LINE  " + std::to_string(dropfiles::kLabelWriteUsersFile)),
            std::string::npos)
      << log;
  std::string sys = node.dir().Read("node1/pcboard.sys");
  EXPECT_EQ(dropfiles::DecodeInt16(sys, dropfiles::pcbsys::kMinutesLeft), 45);
}

}  // namespace
