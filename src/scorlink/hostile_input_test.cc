// The real scorlink binary against packets and folders prepared to hurt it: huge and sparse
// packets, FIFOs, symbolic links where its files should be, scratch names planted in advance.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <limits>

#include "scorlink/run_log.h"
#include "scorlink/scorlink_test_util.h"
#include "scorlink/text_lines.h"

namespace scorlink {
namespace {

using scoreboard::ScoreRecord;
using scoreboard::TrimTrailingBlanks;

const std::vector<std::string> kNamedHubConfig = [] {
  std::vector<std::string> lines = KluneConfigLines("000");
  lines[1] = "THE HUB";
  return lines;
}();

class HostileInputTest : public ::testing::Test {
 protected:
  fs::path P(const std::string& name) const { return dir_.path() / name; }
  void SetUpHub() {
    WriteFile(P("KLUNE.CFG"), JoinLines(kNamedHubConfig));
    WriteFile(P("IBBSNode.HUB"), "001 NODE ONE\r\n002 NODE TWO\r\n000 THE HUB\r\n");
    WriteFile(P("KLUNE.ISC"), ScoreBytes(scoreboard::NewScoreHeader(),
                                         {Record("THE HUB", "HUBBY", 40, "03-04")}));
  }
  BinaryResult Hub(const std::string& when = "2026-03-05 03:00:00") {
    return RunScorlinkBinary(dir_.path(), {"KLUNE", "KLUNE.CFG", "HUB"}, when);
  }
  std::string Log() { return ReadFile(P("SCORLINK.LOG")); }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  TempDir dir_;
};

// A packet with a valid header and `records` records of zero bytes (the sparse part of a
// packet that was cut off or made up): every record names a BBS that is not a member.
std::string ZeroRecordsPacket(size_t records) {
  std::string bytes = ScoreBytes(SenderHeader(KluneConfigLines("001")), {});
  bytes.append(records * scoreboard::kScoreRecordSize, '\0');
  return bytes;
}

TEST_F(HostileInputTest, ThousandsOfIdenticalLogLinesAreSummedUp) {
  SetUpHub();
  WriteFile(P("KLUNE0.001"), ZeroRecordsPacket(5000));
  BinaryResult r = Hub();
  EXPECT_EQ(r.exit_code, 0);
  const std::string log = Log();
  std::vector<std::string> lines = SplitLines(log);
  EXPECT_LT(lines.size(), 20u);
  EXPECT_LT(log.size(), 2000u);
  const std::string invalid = "03-05 03:00       " + std::string(35, '?') + ": Invalid BBS for this HUB";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), invalid), 3);
  EXPECT_TRUE(Has(log, "03-05 03:00      Line Above Repeated 4997 More Times\r\n")) << log;
  EXPECT_TRUE(Has(r.screen, "5000 records skipped - see SCORLINK.LOG")) << r.screen;
  EXPECT_TRUE(Has(r.screen, "4997 repeated log lines summed up in SCORLINK.LOG"));
  EXPECT_FALSE(fs::exists(P("KLUNE0.001")));  // taken up, so deleted as usual
}

TEST_F(HostileInputTest, AlternatingLinesAreCappedPerPacket) {
  SetUpHub();
  std::vector<ScoreRecord> records;
  for (int i = 0; i < 3000; ++i) {
    records.push_back(Record(i % 2 == 0 ? "STRANGER A" : "STRANGER B", "X", 1, "03-04"));
  }
  WriteFile(P("KLUNE0.001"), ScoreBytes(SenderHeader(KluneConfigLines("001")), records));
  BinaryResult r = Hub();
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = SplitLines(Log());
  EXPECT_LT(lines.size(), kPacketLinesShown + 20);
  // The " Imported:" line counts among the packet's lines: 199 of the 3000 are shown.
  EXPECT_TRUE(Has(Log(), "03-05 03:00      2801 More Lines About KLUNE0.001 Not Logged\r\n"))
      << Log();
}

// A packet of several GiB (sparse: it takes no disk) under a 200 MB address-space limit:
// the run ends normally, the log stays small, the packet is set aside, the next run goes on.
TEST_F(HostileInputTest, HugeSparsePacketUnderAMemoryLimitIsSetAside) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under ulimit -v";
#endif
  SetUpHub();
  WriteFile(P("KLUNE0.001"), ScoreBytes(SenderHeader(KluneConfigLines("001")), {}));
  const uint64_t size = 8ull << 30;
  ASSERT_EQ(truncate(P("KLUNE0.001").c_str(), static_cast<off_t>(size)), 0);
  struct stat info {};
  ASSERT_EQ(stat(P("KLUNE0.001").c_str(), &info), 0);
  if (static_cast<uint64_t>(info.st_blocks) * 512 >= size / 2) {
    GTEST_SKIP() << "this file system does not keep sparse files";
  }
  // A valid second packet shows that the run goes on after the huge one.
  WriteFile(P("KLUNE0.002"), ScoreBytes(SenderHeader(KluneConfigLines("002")),
                                        {Record("NODE TWO", "BOB", 250, "03-04")}));
  std::string script = "ulimit -v 200000 && exec env";
  for (const std::string& e : testing_support::FrozenFakeTimeEnv("2026-03-05 03:00:00")) {
    const size_t eq = e.find('=');
    script += " " + e.substr(0, eq) + "='" + e.substr(eq + 1) + "'";
  }
  script += " " + std::string(KLUNE_BIN_DIR) + "/scorlink KLUNE KLUNE.CFG HUB >screen.out 2>&1";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string command = "cd '" + dir_.path().string() + "' && bash -c \"" + script + "\"";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(P("screen.out")) << Log();
    EXPECT_LT(fs::file_size(P("SCORLINK.LOG")), 4096u * run);
    EXPECT_FALSE(fs::exists(P("KLUNE0.001")));
    EXPECT_EQ(fs::file_size(P("KLUNE0_001.BAD")), size);
  }
  EXPECT_TRUE(Has(Log(), " KLUNE0.001: Too Large (34222846 Records, at Most 10000 Taken)"
                         " - Set Aside as KLUNE0_001.BAD\r\n"))
      << Log();
  auto isc = scoreboard::ParseScoreFile(ReadFile(P("KLUNE.ISC")));
  ASSERT_TRUE(isc.has_value());
  ASSERT_EQ(isc->Records.size(), 2u);
  EXPECT_EQ(TrimTrailingBlanks(isc->Records[0].EntryName), "BOB");
}

// Nothing that is not a regular file is read as a packet, and nothing holds the run: a FIFO
// (opened for reading it would wait for a writer forever) and a directory are not packets.
// A packet name that is a symbolic link is set aside under a name not yet taken.
TEST_F(HostileInputTest, FifoDirectoryAndLinkedPacketsNeverHoldTheRun) {
  SetUpHub();
  ASSERT_EQ(mkfifo(P("KLUNE0.001").c_str(), 0644), 0);
  fs::create_directory(P("KLUNE0.003"));
  WriteFile(P("real.pkt"), ScoreBytes(SenderHeader(KluneConfigLines("002")),
                                      {Record("NODE TWO", "BOB", 250, "03-04")}));
  fs::create_symlink("real.pkt", P("KLUNE0.002"));
  WriteFile(P("KLUNE0_002.BAD"), "an earlier one");
  BinaryResult r = Hub();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(Log(), " KLUNE0.002: Symbolic Link, Not Followed - Set Aside as "
                         "KLUNE0_002-2.BAD\r\n"))
      << Log();
  EXPECT_EQ(ReadFile(P("KLUNE0_002.BAD")), "an earlier one");
  EXPECT_TRUE(fs::is_symlink(P("KLUNE0_002-2.BAD")));
  EXPECT_TRUE(fs::is_fifo(P("KLUNE0.001")));
  EXPECT_TRUE(fs::is_directory(P("KLUNE0.003")));
  EXPECT_TRUE(Has(r.screen, "1 packet set aside - see SCORLINK.LOG")) << r.screen;
  auto isc = scoreboard::ParseScoreFile(ReadFile(P("KLUNE.ISC")));
  ASSERT_TRUE(isc.has_value());
  EXPECT_EQ(isc->Records.size(), 1u);  // BOB came only through the link
}

// Symbolic links where SCORLINK's files belong, all pointing at one file outside the folder:
// that file is never changed, and each link is refused (or removed, or replaced as a name)
// with a line in the log.
TEST_F(HostileInputTest, SymbolicLinksNeverLeadOutOfTheFolder) {
  struct Case {
    const char* link;
    int exit_code;
    const char* log_part;  // "" when the log itself is the link
  } cases[] = {
      {"SCORLINK.LOG", 0, ""},
      {"KLUNE.ISC", 2, " Unable to Read KLUNE.ISC: Symbolic Link, Not Followed - Run Stopped"},
      {"TOPIBBS.SCO", 2, "cannot read TOPIBBS.SCO"},
      {"KLUNE0.001", 0, " KLUNE0.001: Symbolic Link, Not Followed - Set Aside as KLUNE0_001.BAD"},
      {"KLUNE0.000", 0, " New Export File Created: KLUNE0.000"},
      {"~KLUNE.ISC.tmp", 0, " Removed Scratch File Left by an Earlier Run: ~KLUNE.ISC.tmp"},
      {"~TOPIBBS.SCO.tmp", 0, " Removed Scratch File Left by an Earlier Run: ~TOPIBBS.SCO.tmp"},
      {"~KLUNE0.000.ABCD1234.tmp", 0,
       " Removed Scratch File Left by an Earlier Run: ~KLUNE0.000.ABCD1234.tmp"},
  };
  // The outside file holds a valid packet, so following the packet link would merge it.
  const std::string outside_bytes = ScoreBytes(SenderHeader(KluneConfigLines("001")),
                                               {Record("NODE ONE", "SECRET", 999, "03-04")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    TempDir dir;
    TempDir elsewhere;
    fs::path outside = elsewhere.path() / "victim";
    WriteFile(outside, outside_bytes);
    WriteFile(dir.path() / "KLUNE.CFG", JoinLines(kNamedHubConfig));
    WriteFile(dir.path() / "IBBSNode.HUB", "001 NODE ONE\r\n000 THE HUB\r\n");
    if (std::string(c.link) != "KLUNE.ISC") {
      WriteFile(dir.path() / "KLUNE.ISC", ScoreBytes(scoreboard::NewScoreHeader(),
                                                     {Record("THE HUB", "HUBBY", 40, "03-04")}));
    }
    fs::create_symlink(outside, dir.path() / c.link);
    WriteFile(dir.path() / "~NOTES.tmp", "the sysop's own");  // not SCORLINK's: it stays
    BinaryResult r =
        RunScorlinkBinary(dir.path(), {"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 03:00:00");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    EXPECT_EQ(ReadFile(outside), outside_bytes);
    const std::string log = ReadFile(dir.path() / "SCORLINK.LOG");
    if (*c.log_part == '\0') {
      EXPECT_TRUE(fs::is_symlink(dir.path() / "SCORLINK.LOG"));
      EXPECT_TRUE(Has(r.screen, "No log written: SCORLINK.LOG is a symbolic link")) << r.screen;
    } else {
      EXPECT_TRUE(Has(log, c.log_part)) << log;
    }
    if (r.exit_code == 0) {
      auto isc = scoreboard::ParseScoreFile(ReadFile(dir.path() / "KLUNE.ISC"));
      ASSERT_TRUE(isc.has_value());
      ASSERT_EQ(isc->Records.size(), 1u);  // SECRET never came in
      EXPECT_EQ(TrimTrailingBlanks(isc->Records[0].EntryName), "HUBBY");
    }
    // No scratch file stays behind; other files of the folder do.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      for (const char* target : {"KLUNE.ISC", "KLUNE0.", "TOPIBBS.SCO"}) {
        EXPECT_FALSE(scoreboard::IsScratchFileName(e.path().filename().string(), target))
            << e.path();
      }
    }
    EXPECT_EQ(ReadFile(dir.path() / "~NOTES.tmp"), "the sysop's own");
  }
}

// The last screen lines tell what went wrong and point to the log; the month-close line names
// the winner. The exit code stays 0 for a completed run.
TEST_F(HostileInputTest, ScreenCountsTroublesAndNamesTheWinner) {
  SetUpHub();
  WriteFile(P("KLUNE0.001"), ScoreBytes(SenderHeader(KluneConfigLines("001")),
                                        {Record("NODE ONE", "ANN", 500, "02-27"),
                                         Record("STRANGER", "X", 1, "02-27")}));
  WriteFile(P("KLUNE0.002"), ScoreBytes(SenderHeader(KluneConfigLines("002", "11")), {}));
  WriteFile(P("KLUNE0.009"), ScoreBytes(SenderHeader(KluneConfigLines("009")), {}));
  BinaryResult r = Hub("2026-03-01 03:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r.screen, "Month 02 closed: winner ANN of NODE ONE with 500 points"))
      << r.screen;
  EXPECT_TRUE(Has(r.screen,
                  "1 packet rejected, 1 packet skipped, 2 records skipped - see SCORLINK.LOG"))
      << r.screen;
  // Without troubles there is no such line.
  BinaryResult quiet = Hub("2026-03-02 03:00:00");
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_FALSE(Has(quiet.screen, "see SCORLINK.LOG")) << quiet.screen;
}

// A node number that would put the packet in another folder stops the run before any write.
TEST_F(HostileInputTest, NodeNumberWithASlashStopsTheRun) {
  TempDir elsewhere;
  std::vector<std::string> config = KluneConfigLines("x/../../" + elsewhere.path().string());
  WriteFile(P("KLUNE.CFG"), JoinLines(config));
  fs::create_directory(P("KLUNE0.x"));
  BinaryResult r = RunScorlinkBinary(dir_.path(), {"KLUNE", "KLUNE.CFG"}, "2026-03-05 03:00:00");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(Has(Log(), "Holds a \"/\" - Run Stopped")) << Log();
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_FALSE(fs::exists(P("KLUNE.ISC")));
}

// Damaged packets are named for what they are, and the ones that cannot be taken up stay in
// the folder as .BAD files. A packet cut short is still taken up (its bytes that fill no
// record are ignored), with a line that says how many bytes were left over.
TEST_F(HostileInputTest, DamagedPacketsAreNamedAndKept) {
  const std::string good = ScoreBytes(SenderHeader(KluneConfigLines("001")),
                                      {Record("NODE ONE", "ANNA", 10, "03-04"),
                                       Record("NODE ONE", "BOB", 20, "03-04"),
                                       Record("NODE ONE", "CARL", 30, "03-04"),
                                       Record("NODE ONE", "DORA", 40, "03-04"),
                                       Record("NODE ONE", "EMIL", 50, "03-04"),
                                       Record("NODE ONE", "FINN", 60, "03-04"),
                                       Record("NODE ONE", "GUS", 70, "03-04"),
                                       Record("NODE ONE", "HAL", 80, "03-04")});
  std::string garbage(3 * scoreboard::kScoreRecordSize, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 37 + 11) % 256);
  scoreboard::ScoreHeader month = SenderHeader(KluneConfigLines("001"));
  month.WinnerMonth = "4x";
  scoreboard::ScoreHeader door_name = SenderHeader(KluneConfigLines("001"));
  door_name.HeaderDoorName = "KL\x01UNE";
  scoreboard::ScoreHeader score = SenderHeader(KluneConfigLines("001"));
  score.WinnerScore = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;  // after "KLUNE0.001: "
    bool set_aside;
  } cases[] = {
      {"garbage header", garbage,
       "Damaged Header (Winner Month Not a Month, Door Name Not Text, Settings Not Text) - Set "
       "Aside as KLUNE0_001.BAD",
       true},
      {"cut short", good.substr(0, 1100),
       "96 Bytes Left Over After 3 Records - Packet Probably Cut Short", false},
      {"winner month of the wrong form", ScoreBytes(month, {}),
       "Damaged Header (Winner Month Not a Month) - Set Aside as KLUNE0_001.BAD", true},
      {"door name of the wrong form", ScoreBytes(door_name, {}),
       "Damaged Header (Door Name Not Text) - Set Aside as KLUNE0_001.BAD", true},
      {"winner score not a number", ScoreBytes(score, {}),
       "Damaged Header (Winner Score Not a Number) - Set Aside as KLUNE0_001.BAD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    SetUpHub();
    WriteFile(P("KLUNE0.001"), c.bytes);
    BinaryResult r = Hub();
    EXPECT_EQ(r.exit_code, 0);
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "03-05 03:00 KLUNE0.001: " + std::string(c.line) + "\r\n")) << log;
    EXPECT_FALSE(Has(log, "Config File Entries Invalid")) << log;
    if (c.set_aside) {
      EXPECT_EQ(ReadFile(P("KLUNE0_001.BAD")), c.bytes);
      EXPECT_TRUE(Has(r.screen, "1 packet set aside - see SCORLINK.LOG")) << r.screen;
    } else {
      // Taken up: the three whole records are merged, and the packet is deleted as usual.
      auto isc = scoreboard::ReadScoreFile(dir_.path(), "KLUNE.ISC");
      ASSERT_TRUE(isc.has_value());
      EXPECT_EQ(isc->Records.size(), 4u);
      EXPECT_FALSE(fs::exists(P("KLUNE0.001")));
    }
  }
}

}  // namespace
}  // namespace scorlink
