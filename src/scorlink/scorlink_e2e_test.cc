// The real scorlink binary in temporary door directories, dates set with libfaketime, files
// compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "scorlink/scorlink_test_util.h"
#include "scorlink/standings_table.h"
#include "scorlink/winner_line.h"

namespace scorlink {
namespace {

using scoreboard::ScoreHeader;
using scoreboard::ScoreRecord;
using scoreboard::TrimTrailingBlanks;

// The rule that closes each run's log: 79 dashes, as RunLog::Rule writes them, so a log ending is
// compared like any other line.
const std::string kDash = std::string(79, '-');

// Each test gets its own TempDir as the door directory. The helpers write configuration and score
// files into it, run the binary there, and read back the files, log, screen and directory listing.
class ScorlinkE2eTest : public ::testing::Test {
 protected:
  // Joins the name to the test directory exactly as spelled, with no case lookup. Tests that write
  // lower-case names therefore also read them back in lower case.
  fs::path P(const std::string& name) const { return dir_.path() / name; }
  // The configuration is written as JoinLines gives it. Passing another name, such as "klune.cfg",
  // checks that the binary finds the file whatever its case.
  void Config(const std::vector<std::string>& lines, const std::string& name = "KLUNE.CFG") {
    WriteFile(P(name), JoinLines(lines));
  }
  // Writes a score file byte for byte as ScoreBytes lays out the header and records, so the same
  // helper can build both the inputs and the expected outputs.
  void Put(const std::string& name, const ScoreHeader& h, const std::vector<ScoreRecord>& r) {
    WriteFile(P(name), ScoreBytes(h, r));
  }
  // `when` is a "YYYY-MM-DD HH:MM:SS" local time the binary runs at. The stamps in the log ("03-05
  // 02:00") and the month and first-of-month rules all follow from it.
  BinaryResult Run(const std::vector<std::string>& args, const std::string& when) {
    return RunScorlinkBinary(dir_.path(), args, when);
  }
  // Reads the log under its upper-case name, because that is the name the binary creates.
  std::vector<std::string> Log() { return SplitLines(ReadFile(P("SCORLINK.LOG"))); }
  std::string Bytes(const std::string& name) { return ReadFile(P(name)); }
  // The inode tells whether a later write replaced the file with a new one or left it in place.
  // The EXPECT on stat's result makes a missing file fail the test instead of comparing a zero
  // inode.
  ino_t Inode(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(stat(P(name).c_str(), &info), 0);
    return info.st_ino;
  }
  // Sorted so the comparison of the whole directory does not depend on the iteration order. Any
  // file left behind or created by mistake shows up as a mismatch.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Only when a test failed and SCORLINK_TEST_KEEP is set is the directory copied for inspection.
  // The overwrite option lets one failure's copy replace an earlier one at the same fixed path.
  void TearDown() override {
    if (HasFailure() && getenv("SCORLINK_TEST_KEEP") != nullptr) {
      fs::copy(dir_.path(), "/tmp/scorlink_failed",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }

  TempDir dir_;
};

// Copies only the four winner fields that the score header holds. WinnerValues' fifth value, the
// processed flag, lives only in TOPIBBS.SCO and is left out here.
ScoreHeader WithWinner(ScoreHeader h, const WinnerValues& w) {
  h.WinnerMonth = w.Month;
  h.WinnerName = w.Name;
  h.WinnerScore = w.Points;
  h.WinnerBbs = w.Bbs;
  return h;
}

// Node number 001 names the node's export KLUNE0.001. Number 000 is the hub, whose export is
// KLUNE0.000, the packet a node imports.
const std::vector<std::string> kNodeConfig = KluneConfigLines("001");
const std::vector<std::string> kHubConfig = KluneConfigLines("000");

// ann_old differs from ann only in case, so the two are one player. The copy with fewer points and
// the older date is dropped and logged, and the rest keep their places.
TEST_F(ScorlinkE2eTest, NodeRunWithoutPacketKeepsFileOrderAndDropsOlderDuplicate) {
  Config(kNodeConfig);
  ScoreHeader local = scoreboard::NewScoreHeader();
  ScoreRecord ann = Record("NODE ONE", "ANN", 100, "03-04");
  ScoreRecord bob = Record("NODE ONE", "BOB", 50, "03-05");
  ScoreRecord ann_old = Record("node one", "ann", 70, "03-03");
  ScoreRecord cid = Record("NODE ONE", "CID", 10, "03-01");
  Put("KLUNE.ISC", local, {ann, bob, ann_old, cid});
  // A stale export from an earlier run must be overwritten, not appended to or imported.
  WriteFile(P("KLUNE0.001"), "left from the previous run");

  // Two arguments, door name and configuration file, make this a node run. The hub tests add "HUB"
  // as a third.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG"}, "2026-03-05 02:00:00");

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(local, {ann, bob, cid}));
  EXPECT_EQ(Bytes("KLUNE0.001"), ScoreBytes(SenderHeader(kNodeConfig), {ann, bob, cid}));
  // The deleted name is shown padded to its 25-character name field, hence the trailing blanks
  // after "ann".
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "03-05 02:00 Loaded: KLUNE.ISC",
                       "03-05 02:00      Duplicate Entry Deleted: ann                      ",
                       "03-05 02:00 Created New KLUNE.ISC",
                       "03-05 02:00 New Export File Created: KLUNE0.001",
                       "03-05 02:00 Inter-BBS Import/Export Completed Successfully ", kDash}));
  // The screen is cleared first. The title is centred at column 25, which is CenterColumn(32).
  // Progress labels use colour 13 on 0 and names colour 14 on 0. "No Files Found" uses colour 4 on
  // 0. The closing banner uses 0 on 7, and the attributes are reset last.
  EXPECT_EQ(r.screen,
            "\x1b[2J\x1b[1;1H\x1b[0;1;37;44m\x1b[1;25H Inter-BBS Import/Export Module "
            "\x1b[3;32H v2.0    09/14/93 \x1b[5;1H"
            "\x1b[0;1;35;40mChecking Command Line Parameters\r\n"
            "\x1b[0;1;35;40mLoading/Checking Configuration File\r\n"
            "\x1b[0;1;35;40mCreating Packet Names\r\n"
            "\x1b[0;1;35;40mLoading your \x1b[0;1;33;40mKLUNE.ISC\r\n"
            "\x1b[0;31;40mNo Files Found to Import\r\n"
            "\x1b[0;1;35;40mCreating your new \x1b[0;1;33;40mKLUNE.ISC\r\n"
            "\x1b[0;1;35;40mCreating a NEW Export file: \x1b[0;1;33;40mKLUNE0.001\r\n"
            "\x1b[0;30;47m Inter-BBS Import/Export Completed Successfully \x1b[0;37;40m\r\n"
            "\x1b[0m");
  // A node run writes no TOPIBBS.SCO, and nothing besides the local file, its export and the log.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"KLUNE.CFG", "KLUNE.ISC", "KLUNE0.001", "SCORLINK.LOG"}));
}

// Both packets are found under lower-case names. Only the first by name, klune0.000, is imported
// and then removed. klune0.005 stays for a later run.
TEST_F(ScorlinkE2eTest, NodeRunTakesTheFirstPacketOnlyAndAnyCase) {
  Config(kNodeConfig, "klune.cfg");
  ScoreHeader local = scoreboard::NewScoreHeader();
  Put("KLUNE.ISC", local,
      {Record("NODE ONE", "ANN", 100, "03-04"), Record("NODE ONE", "BOB", 50, "03-04")});
  ScoreHeader hub = WithWinner(SenderHeader(kHubConfig), {"02", "WINNER", 999, "HUB BBS", 0});
  // The KLUNE door uses the replace rule: the packet's 80 replaces the local 100, even though it
  // is lower.
  ScoreRecord ann_hub = Record("NODE ONE", "ANN", 80, "03-03");  // fewer points: replaces
  ScoreRecord dan = Record("NODE TWO", "DAN", 300, "03-04");
  Put("klune0.000", hub, {ann_hub, dan});
  Put("klune0.005", hub, {Record("NODE TWO", "ZED", 1, "03-04")});

  BinaryResult r = Run({"klune", "klune.cfg"}, "2026-03-05 02:00:00");

  EXPECT_EQ(r.exit_code, 0);
  WinnerValues w{"02", "WINNER", 999, "HUB BBS", 0};
  std::vector<ScoreRecord> table{dan, Record("NODE ONE", "ANN", 80, "03-03"),
                                 Record("NODE ONE", "BOB", 50, "03-04")};
  // The node takes the hub's header whole, winner included. The table is sorted by score: DAN 300,
  // ANN 80, BOB 50.
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(WithWinner(hub, w), table));
  ScoreHeader own = hub;
  // The export starts from the hub's header, and then this node's own settings from its
  // configuration overwrite the settings fields.
  FillOwnSettings(*FindDoorByShortName("KLUNE"), kNodeConfig, own);
  EXPECT_EQ(Bytes("KLUNE0.001"), ScoreBytes(WithWinner(own, w), table));
  // New files are created upper case, while klune.cfg and the unread klune0.005 keep their names.
  // The log line shows the imported name as found on disk.
  EXPECT_EQ(Files(), (std::vector<std::string>{"KLUNE.ISC", "KLUNE0.001", "SCORLINK.LOG",
                                               "klune.cfg", "klune0.005"}));
  EXPECT_EQ(Log()[1], "03-05 02:00 Imported: klune0.000");
  EXPECT_NE(r.screen.find("Importing: \x1b[0;1;33;40mklune0.000\r\n"), std::string::npos);
}

// With no KLUNE.ISC the table starts empty. The local file gets a fresh default header, and the
// export gets the sender header built from the node's configuration.
TEST_F(ScorlinkE2eTest, NodeWithoutLocalFileStartsEmptyWithDefaultWinner) {
  Config(kNodeConfig);
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG"}, "2026-03-05 02:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(scoreboard::NewScoreHeader(), {}));
  EXPECT_EQ(Bytes("KLUNE0.001"), ScoreBytes(SenderHeader(kNodeConfig), {}));
}

TEST_F(ScorlinkE2eTest, NodeOnTheFirstSendsTheOldMonthButKeepsOnlyTheNewOne) {
  Config(kNodeConfig);
  ScoreRecord ann = Record("NODE ONE", "ANN", 100, "02-27");  // played after last night's run
  ScoreRecord bea = Record("NODE ONE", "BEA", 20, "03-01");   // already in the new month
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), {bea, ann});
  ScoreHeader hub = WithWinner(SenderHeader(kHubConfig), {"02", "CAT", 400, "NODE TWO", 0});
  Put("KLUNE0.000", hub, {});
  // The first of March: February's records still go out to the hub, which counts them for last
  // month's winner, but the local table keeps only March.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG"}, "2026-03-01 02:00:00");
  EXPECT_EQ(r.exit_code, 0);
  // ann's 02-27 record is gone from the local file, which takes the hub's header, winner included.
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(hub, {bea}));
  // The export still holds ann's February record, sorted ahead of bea by score (100 before 20).
  EXPECT_EQ(Bytes("KLUNE0.001"),
            ScoreBytes(WithWinner(SenderHeader(kNodeConfig), {"02", "CAT", 400, "NODE TWO", 0}),
                       {ann, bea}));
}

// The hub with four packets: 001 good, 002 with another TurnsPerDay (rejected), 003 with a
// record of another door after a good one (rejected), 009 from a node not on the list.
TEST_F(ScorlinkE2eTest, HubRunRejectsRestartsAndSkips) {
  Config(kHubConfig);
  // The node list is found under a lower-case name. Each line is a three-digit node number and a
  // BBS name, and the hub itself is listed as 000.
  WriteFile(P("ibbsnode.hub"), "001 NODE ONE\r\n002 NODE TWO\r\n003 NODE THREE\r\n000 THE HUB\r\n");
  ScoreRecord hubby = Record("THE HUB", "HUBBY", 40, "03-02");
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), {hubby});
  ScoreHeader h001 = SenderHeader(KluneConfigLines("001"));
  // A header field the code has no use for must come through into every file written from this
  // header.
  h001.Unused49 = "carried!!!";
  ScoreRecord ann = Record("NODE ONE", "ANN", 100, "03-01");
  // A lower-case BBS name still matches "NODE ONE" on the list, so LOW is accepted.
  ScoreRecord low = Record("node one", "LOW", 7, "03-02");
  // OLD (02-27) is bypassed as not this month. STRANGER BBS is not on IBBSNode.HUB and is logged
  // as invalid for this hub. Only ANN and LOW are taken.
  Put("KLUNE0.001", h001,
      {ann, Record("NODE ONE", "OLD", 500, "02-27"), Record("STRANGER BBS", "X", 5, "03-02"), low});
  // The second argument changes one setting from the hub's own configuration. The packet is
  // rejected as "(1)" invalid, deleted, and the run starts over.
  Put("KLUNE0.002", SenderHeader(KluneConfigLines("002", "11")),
      {Record("NODE TWO", "TWO", 50, "03-02")});
  // A good record first does not save the packet. The second record's door stem is VARSO0, not
  // KLUNE0, so the whole packet is rejected and GONE never reaches the table.
  Put("KLUNE0.003", SenderHeader(KluneConfigLines("003")),
      {Record("NODE THREE", "GONE", 999, "03-02"),
       Record("NODE THREE", "ALIEN", 1, "03-02", "VARSO0")});
  // Node 009 is not on the list. The packet is skipped whole with one log line, and, as the final
  // directory listing shows, it does not remain.
  Put("KLUNE0.009", SenderHeader(KluneConfigLines("009")),
      {Record("NODE ONE", "NINE", 9, "03-02")});

  // The 2nd of the month: no month closing, but TOPIBBS.SCO is written with its processed flag
  // cleared, here from nothing to the default line.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-02 03:00:00");

  EXPECT_EQ(r.exit_code, 0);
  WinnerValues none;
  // Only the good packet's records and the hub's own player survive the three restarts, sorted
  // 100, 40, 7.
  std::vector<ScoreRecord> table{ann, hubby, low};
  // The header written is the last header read, 001's, because the later packets' headers were
  // read in runs that were restarted or skipped.
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(WithWinner(h001, none), table));
  ScoreHeader own = h001;
  FillOwnSettings(*FindDoorByShortName("KLUNE"), kHubConfig, own);
  EXPECT_EQ(Bytes("KLUNE0.000"), ScoreBytes(WithWinner(own, none), table));
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "00,No Prior Month High Score, 0 ,, 0 \r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"KLUNE.CFG", "KLUNE.ISC", "KLUNE0.000",
                                               "SCORLINK.LOG", "TOPIBBS.SCO", "ibbsnode.hub"}));
  const std::string s = "03-02 03:00";
  // Each restart re-imports KLUNE0.001, so its three lines appear again before every later
  // packet's lines.
  std::vector<std::string> packet_001{s + " Imported: KLUNE0.001",
                                      s + "    Score data NOT for current month: BYPASSED",
                                      s + "       STRANGER BBS: Invalid BBS for this HUB"};
  std::vector<std::string> expected{s + " Loaded: KLUNE.ISC"};
  auto add = [&](const std::vector<std::string>& lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  add(packet_001);
  add({s + " Imported: KLUNE0.002", s + "    Config File Entries Invalid - (1)KLUNE0.002 REJECTED",
       s + "***** DELETED REJECTED FILE - STARTING OVER *****", s + " Loaded: KLUNE.ISC"});
  add(packet_001);
  add({s + " Imported: KLUNE0.003", s + "    Expecting: KLUNE0   Found: VARSO0",
       s + "***** DELETED REJECTED FILE - STARTING OVER *****", s + " Loaded: KLUNE.ISC"});
  add(packet_001);
  add({s + " Imported: KLUNE0.009", s + "      KLUNE0.009: Invalid Node Number",
       s + " Created New KLUNE.ISC", s + " New Export File Created: KLUNE0.000",
       s + " Inter-BBS Import/Export Completed Successfully ", kDash});
  EXPECT_EQ(Log(), expected);
}

TEST_F(ScorlinkE2eTest, HubClosesTheMonthOnTheFirstThenBypassesOldRecords) {
  Config(kHubConfig);
  // Flag 0 for month 01 means February has not been closed yet, so a run on March 1st does the
  // monthly processing.
  WriteFile(P("TOPIBBS.SCO"), "01,PREV, 500 ,OLD BBS, 0 \r\n");
  ScoreHeader local = WithWinner(scoreboard::NewScoreHeader(), {"01", "PREV", 500, "OLD BBS", 0});
  Put("KLUNE.ISC", local,
      {Record("THE HUB", "ANN", 300, "02-27"), Record("THE HUB", "**SYSOP", 9999, "02-28"),
       Record("THE HUB", "BOB", 200, "02-28")});
  ScoreHeader h001 = WithWinner(SenderHeader(KluneConfigLines("001")), {"01", "PREV", 500, "", 0});
  Put("KLUNE0.001", h001,
      {Record("NODE ONE", "CAT", 400, "02-28"), Record("NODE ONE", "NEW", 50, "03-01"),
       Record("NODE ONE", "OLD", 10, "01-15")});

  // 00:30 on March 1st, a hub run: the closing run.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-01 00:30:00");

  EXPECT_EQ(r.exit_code, 0);
  // The winner's name and BBS are stored fitted to fields of 25 and 35 characters.
  const std::string cat = scoreboard::FitText("CAT", 25),
                    node_one = scoreboard::FitText("NODE ONE", 35);
  // CAT's 400 wins. ANN's 300 is lower, **SYSOP's 9999 is passed over by the "**" rule, and OLD
  // (01-15) is not February. The flag is now 1.
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "02," + cat + ", 400 ," + node_one + ", 1 \r\n");
  WinnerValues w{"02", cat, 400, node_one, 1};
  // After the closing the table is empty, and even NEW's 03-01 record is not kept.
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(WithWinner(h001, w), {}));
  ScoreHeader own = h001;
  FillOwnSettings(*FindDoorByShortName("KLUNE"), kHubConfig, own);
  EXPECT_EQ(Bytes("KLUNE0.000"), ScoreBytes(WithWinner(own, w), {}));
  std::vector<std::string> log = Log();
  // Seven lines: Loaded, Imported, the closing line, the two file lines, Completed and the rule.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[2], "03-01 00:30 *** Monthly Processing Completed ***");
  EXPECT_EQ(log[3], "03-01 00:30 Created New KLUNE.ISC");

  // A second run the same day: last month's records bypassed, this month's dropped, only
  // what the hub's own game added since goes out.
  ScoreRecord hubby = Record("THE HUB", "HUBBY", 5, "03-01");
  Put("KLUNE.ISC", WithWinner(h001, w), {hubby});
  Put("KLUNE0.001", h001,
      {Record("NODE ONE", "LATE", 70, "02-28"), Record("NODE ONE", "NEW", 60, "03-01")});
  // Flag 1 in TOPIBBS.SCO stops a second closing on the same day. LATE is bypassed as February,
  // and NEW is dropped as the comment above says.
  r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-01 05:00:00");
  EXPECT_EQ(r.exit_code, 0);
  // The winner file from the closing run is left with the same bytes.
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "02," + cat + ", 400 ," + node_one + ", 1 \r\n");
  EXPECT_EQ(Bytes("KLUNE.ISC"), ScoreBytes(WithWinner(h001, w), {hubby}));
  log = Log();
  EXPECT_EQ(log[7], "03-01 05:00 Loaded: KLUNE.ISC");
  EXPECT_EQ(log[8], "03-01 05:00 Imported: KLUNE0.001");
  EXPECT_EQ(log[9], "03-01 05:00    Score data NOT for current month: BYPASSED");
  EXPECT_EQ(log[10], "03-01 05:00 Created New KLUNE.ISC");
}

TEST_F(ScorlinkE2eTest, ClosingRunOnFirstOfJanuaryNamesDecember) {
  Config(kHubConfig);
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), {});
  Put("KLUNE0.001", SenderHeader(KluneConfigLines("001")),
      {Record("NODE ONE", "DEC", 70, "12-30"), Record("NODE ONE", "JAN", 90, "01-01")});
  // New Year's Day: the month being closed is December, 12, not 00 and not the current 01.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2027-01-01 00:10:00");
  EXPECT_EQ(r.exit_code, 0);
  // DEC's 70 wins over JAN's 90 because JAN's record is dated in the new month.
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "12," + scoreboard::FitText("DEC", 25) + ", 70 ," +
                                      scoreboard::FitText("NODE ONE", 35) + ", 1 \r\n");
  auto isc = scoreboard::ParseScoreFile(Bytes("KLUNE.ISC"));
  ASSERT_TRUE(isc.has_value());
  EXPECT_EQ(isc->Header.WinnerMonth, "12");
  EXPECT_EQ(isc->Header.WinnerScore, 70);
  EXPECT_TRUE(isc->Records.empty());
}

TEST_F(ScorlinkE2eTest, EmptyTableOnTheFirstRecordsNoPriorWinner) {
  Config(kHubConfig);
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), {});
  // 1st of February with an empty table: the closed month is 01, with the no-winner text and 0
  // points, and the flag is set.
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-02-01 00:10:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "01,No Prior Month High Score, 0 ,, 1 \r\n");
}

// The game appends its players in the order they first play, so the local file is not sorted.
// On the 1st, with no packet to import (so no import sorts the table), the winner is still the
// best score of the month, not the first entry of the file; the "**" rule still applies.
TEST_F(ScorlinkE2eTest, ClosingRunWithoutPacketsSortsBeforeChoosingTheWinner) {
  // Stored order EARLY, **SYSOP, LATE, MIDDLE. Picking the first entry would give EARLY, and
  // picking the highest score would give **SYSOP. The expected LATE at 450 shows both the sort and
  // the "**" rule.
  Config(kHubConfig);
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(),
      {Record("THE HUB", "EARLY", 10, "02-03"), Record("THE HUB", "**SYSOP", 900, "02-10"),
       Record("THE HUB", "LATE", 450, "02-27"), Record("THE HUB", "MIDDLE", 200, "02-14")});
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-01 00:10:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Bytes("TOPIBBS.SCO"), "02," + scoreboard::FitText("LATE", 25) + ", 450 ," +
                                      scoreboard::FitText("THE HUB", 35) + ", 1 \r\n");
  std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "03-01 00:10 *** Monthly Processing Completed ***"),
            log.end());
}

// Each case is one local ANN at 100 (03-01) against one incoming ANN. KLUNE takes the incoming
// score and date, lower or not. LUDRA keeps the higher, and a tie keeps the local date 03-01.
TEST_F(ScorlinkE2eTest, KeepHigherAndReplaceDoors) {
  struct Case {
    const char* door;
    double incoming;
    double expected;
    const char* expected_date;
  } cases[] = {
      {"KLUNE", 60, 60, "03-03"},  {"KLUNE", 100, 100, "03-03"}, {"LUDRA", 100, 100, "03-01"},
      {"LUDRA", 60, 100, "03-01"}, {"LUDRA", 101, 101, "03-03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.door) + " " + std::to_string(c.incoming));
    TempDir dir;
    const std::string door = c.door;
    std::vector<std::string> config = KluneConfigLines("001");  // LUDRA uses the same lines
    WriteFile(dir.path() / (door + ".CFG"), JoinLines(config));
    WriteFile(
        dir.path() / (door + ".ISC"),
        ScoreBytes(scoreboard::NewScoreHeader(), {Record("B", "ANN", 100, "03-01", door + "0")}));
    // The hub packet is named door + "0.000", with SenderHeader given the door name so the header
    // matches the door being run.
    WriteFile(dir.path() / (door + "0.000"),
              ScoreBytes(SenderHeader(KluneConfigLines("000"), door),
                         {Record("B", "ANN", c.incoming, "03-03", door + "0")}));
    BinaryResult r = RunScorlinkBinary(dir.path(), {door, door + ".CFG"}, "2026-03-05 01:00:00");
    EXPECT_EQ(r.exit_code, 0);
    auto isc = scoreboard::ParseScoreFile(ReadFile(dir.path() / (door + ".ISC")));
    ASSERT_TRUE(isc.has_value());
    ASSERT_EQ(isc->Records.size(), 1u);
    EXPECT_EQ(isc->Records[0].EntryScore, c.expected);
    EXPECT_EQ(isc->Records[0].EntryDate, c.expected_date);
    // In every case the run ends with the node's export written.
    EXPECT_TRUE(fs::exists(dir.path() / (door + "0.001")));
  }
}

// Under the replace rule a node keeps its own players' scores (its game wrote them; the
// hub's packet holds an older copy) and takes every other BBS's players from the hub.
TEST_F(ScorlinkE2eTest, NodeKeepsItsOwnPlayersAndFollowsTheHubForOthers) {
  std::vector<std::string> config = kNodeConfig;
  config[1] = "Node One  ";  // compared without case and trailing blanks
  Config(config);
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(),
      {Record("NODE ONE", "ANN", 500, "03-04"), Record("NODE TWO", "BOB", 100, "03-02")});
  Put("KLUNE0.000", SenderHeader(kHubConfig),
      {Record("NODE ONE", "ANN", 300, "03-03"), Record("NODE TWO", "BOB", 200, "03-04"),
       Record("NODE ONE", "CAT", 50, "03-03"), Record("NODE TWO", "DAN", 70, "03-04"),
       Record("THE HUB", "HUBBY", 20, "03-04")});
  // Expected: own ANN keeps the local 500 over the hub's 300, while BOB takes the hub's 200. CAT,
  // DAN and HUBBY are new and added. Sorted by score: 500, 200, 70, 50, 20.
  ASSERT_EQ(Run({"KLUNE", "KLUNE.CFG"}, "2026-03-05 02:00:00").exit_code, 0);
  std::vector<ScoreRecord> expected{
      Record("NODE ONE", "ANN", 500, "03-04"), Record("NODE TWO", "BOB", 200, "03-04"),
      Record("NODE TWO", "DAN", 70, "03-04"), Record("NODE ONE", "CAT", 50, "03-03"),
      Record("THE HUB", "HUBBY", 20, "03-04")};
  // The local file and the export must hold the same table. Only name, score and date are
  // compared, with names trimmed of their field padding.
  for (const char* file : {"KLUNE.ISC", "KLUNE0.001"}) {
    SCOPED_TRACE(file);
    auto contents = scoreboard::ParseScoreFile(Bytes(file));
    ASSERT_TRUE(contents.has_value());
    ASSERT_EQ(contents->Records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(TrimTrailingBlanks(contents->Records[i].EntryName),
                TrimTrailingBlanks(expected[i].EntryName));
      EXPECT_EQ(contents->Records[i].EntryScore, expected[i].EntryScore);
      EXPECT_EQ(contents->Records[i].EntryDate, expected[i].EntryDate);
    }
  }
}

// At the hub a player's score comes from the packet of the player's own BBS (IBBSNode.HUB
// tells who sent a packet); another node's copy of that player only fills a gap, and the
// hub's own players keep the scores its game wrote. Packets are taken up in name order, so
// swapping the node numbers of the two BBSes swaps the order: the table is the same.
TEST_F(ScorlinkE2eTest, HubTakesEachPlayerFromItsOwnBbsPacket) {
  // Run twice with the two BBSes' node numbers swapped. Whichever packet sorts first by name, the
  // resulting table must be identical.
  for (bool one_first : {true, false}) {
    SCOPED_TRACE(one_first ? "NODE ONE's packet first" : "NODE TWO's packet first");
    TempDir dir;
    auto put = [&](const std::string& name, const std::string& bytes) {
      WriteFile(dir.path() / name, bytes);
    };
    const std::string one_number = one_first ? "001" : "002";
    const std::string two_number = one_first ? "002" : "001";
    std::vector<std::string> config = kHubConfig;
    // The hub's own BBS name, matched against the list's "THE HUB" without case.
    config[1] = "The Hub";
    put("KLUNE.CFG", JoinLines(config));
    // Each line pairs a node number with its BBS, so the hub knows which BBS sent which packet.
    put("IBBSNode.HUB",
        one_number + " NODE ONE\r\n" + two_number + " NODE TWO\r\n000 THE HUB\r\n");
    put("KLUNE.ISC", ScoreBytes(scoreboard::NewScoreHeader(),
                                {Record("THE HUB", "HUBBY", 400, "03-04")}));
    // NODE ONE's packet: its own player ANN at 500, plus stale copies of other BBSes' players and
    // of the hub's HUBBY.
    put("KLUNE0." + one_number,
        ScoreBytes(SenderHeader(KluneConfigLines(one_number)),
                   {Record("NODE ONE", "ANN", 500, "03-04"), Record("NODE TWO", "BOB", 100, "03-02"),
                    Record("THE HUB", "HUBBY", 200, "03-03"),
                    Record("NODE TWO", "EVE", 30, "03-02")}));
    // NODE TWO's packet: its own BOB at 250 and EVE at 80, plus a copy of ANN at 300 and FAY, whom
    // only this packet holds.
    put("KLUNE0." + two_number,
        ScoreBytes(SenderHeader(KluneConfigLines(two_number)),
                   {Record("NODE TWO", "BOB", 250, "03-04"), Record("NODE ONE", "ANN", 300, "03-03"),
                    Record("NODE TWO", "EVE", 80, "03-04"), Record("NODE ONE", "FAY", 10, "03-03")}));
    ASSERT_EQ(RunScorlinkBinary(dir.path(), {"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 03:00:00")
                  .exit_code,
              0);
    auto isc = scoreboard::ParseScoreFile(ReadFile(dir.path() / "KLUNE.ISC"));
    ASSERT_TRUE(isc.has_value());
    std::vector<std::pair<std::string, double>> got;
    for (const ScoreRecord& rec : isc->Records) {
      got.emplace_back(TrimTrailingBlanks(rec.EntryName), rec.EntryScore);
    }
    // ANN 500 comes from NODE ONE and HUBBY 400 from the hub's own file. BOB 250 and EVE 80 come
    // from NODE TWO. FAY's 10 fills a gap that no owning packet covers.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{
                       {"ANN", 500}, {"HUBBY", 400}, {"BOB", 250}, {"EVE", 80}, {"FAY", 10}}));
  }
}

// With no IBBSNode.HUB in the directory, both packets' records are taken. Packet 002 is read after
// 001, so its 30 replaces 90 under KLUNE's replace rule.
TEST_F(ScorlinkE2eTest, TwoPacketsForOnePlayerTheLaterWinsUnderReplace) {
  Config(kHubConfig);
  Put("KLUNE0.001", SenderHeader(KluneConfigLines("001")), {Record("B", "ANN", 90, "03-02")});
  Put("KLUNE0.002", SenderHeader(KluneConfigLines("002")), {Record("B", "ANN", 30, "03-03")});
  ASSERT_EQ(Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 01:00:00").exit_code, 0);
  auto isc = scoreboard::ParseScoreFile(Bytes("KLUNE.ISC"));
  ASSERT_TRUE(isc.has_value());
  ASSERT_EQ(isc->Records.size(), 1u);
  EXPECT_EQ(isc->Records[0].EntryScore, 30);
}

// Each case stops at the command-line check with exit code 1 and leaves the directory empty, not
// even creating the log.
TEST_F(ScorlinkE2eTest, CommandLineErrorsShowTheScreenAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, " Command Line Parameters Missing "},
      {{"KLUNE"}, " Configuration File Name Not Defined on Command Line "},
      {{"DICE", "DICE.CFG"}, " Invalid Door Name Defined - Check Spelling on Command Line "},
  };
  // The valid door names in three rows from 18 to 20, six to a row, at columns 1, 15, 29, 43, 57
  // and 71.
  const std::string names =
      "\x1b[0;1;35;40m\x1b[18;1HVARSO\x1b[18;15HPLOVARE\x1b[18;29HQUORBIN\x1b[18;43HSKELDAN"
      "\x1b[18;57HMIRTELO\x1b[18;71HTAVU\x1b[19;1HGRONTEL\x1b[19;15HFENRASK\x1b[19;29HHOLTIVE"
      "\x1b[19;43HZORB3\x1b[19;57HMAXTUL\x1b[19;71HLUDRA\x1b[20;1HKLUNE\x1b[20;15HCRONDA"
      "\x1b[20;29HTIRMEN\x1b[20;43HQUINTOR\x1b[0;37;40m\r\n\x1b[0m";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    BinaryResult r = Run(c.args, "2026-03-05 01:00:00");
    EXPECT_EQ(r.exit_code, 1);
    // The error starts with a bell and is centred on row 10 at 41 - (length + 1) / 2. For "
    // Command Line Parameters Missing " (33 characters) that is 41 - 17 = 24.
    std::string error_screen = "\a\x1b[0;1;37;41m\x1b[10;" +
                               std::to_string(41 - static_cast<int>(c.message.size() + 1) / 2) +
                               "H" + c.message;
    // Only a run with no arguments at all also shows the node and hub examples.
    if (c.args.empty()) {
      error_screen +=
          "\x1b[12;22H NODE Example:    VARSO VARSO.CFG     "
          "\x1b[13;22H HUB  Example:    VARSO VARSO.CFG HUB ";
    }
    error_screen += "\x1b[0;1;37;40m\x1b[16;22HValid Door Names (Watch the Spelling!)" + names;
    // Only the tail is compared. Whatever the screen shows before the error is not part of this
    // test.
    ASSERT_GE(r.screen.size(), error_screen.size());
    EXPECT_EQ(r.screen.substr(r.screen.size() - error_screen.size()), error_screen);
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(ScorlinkE2eTest, UnreadableConfigurationStopsBeforeAnyWrite) {
  const std::string before =
      ScoreBytes(scoreboard::NewScoreHeader(), {Record("B", "ANN", 1, "03-01")});
  WriteFile(P("KLUNE.ISC"), before);
  Put("KLUNE0.001", SenderHeader(KluneConfigLines("001")), {});
  // The configuration cannot be read, so the run must stop before touching the local file or the
  // waiting packet.
  BinaryResult r = Run({"KLUNE", "MISSING.CFG", "HUB"}, "2026-03-05 01:00:00");
  // Exit code 2, unlike the command-line errors' 1, and this time the log is created and holds the
  // single stop line.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(Bytes("KLUNE.ISC"), before);
  EXPECT_EQ(Files(), (std::vector<std::string>{"KLUNE.ISC", "KLUNE0.001", "SCORLINK.LOG"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "03-05 01:00 Unable to Read Configuration File MISSING.CFG (Error 53) - "
                       "Run Stopped"}));
  EXPECT_NE(r.screen.find("Unable to Read Configuration File MISSING.CFG"), std::string::npos);
}

TEST_F(ScorlinkE2eTest, TableLimitsAreLoggedAndKeepTheBestScores) {
  std::vector<std::string> config = kHubConfig;
  // 53 lines, 3 over the 50-line cap, which gives the "3 Lines Ignored" line.
  config.resize(53, "extra");
  Config(config);
  // Local file of 990 entries; one packet brings 20 more, 10 of them better than the worst.
  std::vector<ScoreRecord> local;
  for (int i = 0; i < 990; ++i)
    local.push_back(Record("B", "L" + std::to_string(i), 100 + i, "03-01"));
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), local);
  std::vector<ScoreRecord> incoming;
  for (int i = 0; i < 20; ++i)
    incoming.push_back(Record("B", "N" + std::to_string(i), i < 10 ? 5000 : 1, "03-02"));
  Put("KLUNE0.001", SenderHeader(KluneConfigLines("001")), incoming);
  // Packets 002 to 102 make 102 in all. The list takes the first 100 by name, 001 to 100, and
  // leaves 101 and 102 for the next run.
  for (int i = 2; i <= 102; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "KLUNE0.%03d", i);
    Put(name, SenderHeader(KluneConfigLines("001")), {});
  }
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 01:00:00");
  EXPECT_EQ(r.exit_code, 0);
  auto isc = scoreboard::ParseScoreFile(Bytes("KLUNE.ISC"));
  ASSERT_TRUE(isc.has_value());
  ASSERT_EQ(isc->Records.size(), 1000u);
  EXPECT_EQ(isc->Records.front().EntryScore, 5000);
  EXPECT_EQ(isc->Records.back().EntryScore, 100);
  std::string log = ReadFile(P("SCORLINK.LOG"));
  EXPECT_NE(log.find("03-05 01:00 Configuration File Over 50 Lines: 3 Lines Ignored\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("03-05 01:00      Table Full (1000): Left Out N10 / B 1 \r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" Import List Full (100): KLUNE0.101 Left For Next Run\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" Import List Full (100): KLUNE0.102 Left For Next Run\r\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(P("KLUNE0.101")));
  EXPECT_TRUE(fs::exists(P("KLUNE0.102")));
  // An imported packet does not remain, even an empty one.
  EXPECT_FALSE(fs::exists(P("KLUNE0.100")));
}

TEST_F(ScorlinkE2eTest, BadPacketsAreSkippedWithALogLine) {
  Config(kHubConfig);
  // The node list holds a blank line, a short "00" line and a 5000-character line before the valid
  // entries. The run must still exit 0.
  WriteFile(P("IBBSNode.HUB"), "\r\n001 NODE ONE\r\n00\r\n" + std::string(5000, 'x') +
                                   "\r\n002 B\r\n003 C\r\n004 D\r\n005 E\r\n006 F\r\n");
  // Packets 001 (empty) and 002 (100 bytes) are both shorter than one record and are skipped.
  WriteFile(P("KLUNE0.001"), "");
  WriteFile(P("KLUNE0.002"), std::string(100, 'x'));
  // 251 computed bytes that do not form a valid header, so the packet is set aside under a .BAD
  // name.
  std::string garbage(251, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  WriteFile(P("KLUNE0.003"), garbage);
  ScoreHeader unknown = SenderHeader(KluneConfigLines("004"));
  // A door name that matches no door: the packet is skipped, and the log shows the name in its
  // padded field.
  unknown.HeaderDoorName = "DICE";
  Put("KLUNE0.004", unknown, {Record("D", "X", 1, "03-02")});
  ScoreRecord nan = Record("E", "NAN", std::numeric_limits<double>::quiet_NaN(), "03-02");
  ScoreRecord neg = Record("E", "NEG", -50, "03-02");
  ScoreRecord big = Record("E", "BIG", 1e300, "03-02");
  ScoreRecord ctl = Record("E", "\x1b[2J\r\n\x07", 3, "03-02");
  // NaN is skipped with a log line. Negative, huge, and a name full of control bytes are all kept,
  // sorted big, ctl (3), neg (-50).
  Put("KLUNE0.005", SenderHeader(KluneConfigLines("005")), {nan, neg, big, ctl});
  BinaryResult r = Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 01:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Bytes("KLUNE.ISC"),
            ScoreBytes(WithWinner(SenderHeader(KluneConfigLines("005")), WinnerValues{}),
                       {big, ctl, neg}));
  std::string log = ReadFile(P("SCORLINK.LOG"));
  for (const char* line :
       {" Packet Shorter Than One Record: KLUNE0.001 - Skipped\r\n",
        " Packet Shorter Than One Record: KLUNE0.002 - Skipped\r\n",
        " Unknown Header Doorname: DICE    \r\n", "   Invalid Score: NAN - Skipped\r\n",
        " KLUNE0.003: Damaged Header (Winner Month Not a Month, Door Name Not Text, Settings Not "
        "Text) - Set Aside as KLUNE0_003.BAD\r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(log.find(line), std::string::npos);
  }
  // Control bytes in names are logged as "?", so no name breaks a line and the log has exactly
  // fourteen lines.
  EXPECT_EQ(SplitLines(log).size(), 14u);  // every name stays on its own line
  // The packet whose header is no header stays, set aside.
  EXPECT_TRUE(Files() == (std::vector<std::string>{"IBBSNode.HUB", "KLUNE.CFG", "KLUNE.ISC",
                                                   "KLUNE0.000", "KLUNE0_003.BAD", "SCORLINK.LOG",
                                                   "TOPIBBS.SCO"}));
}

TEST_F(ScorlinkE2eTest, OddTopIbbsAndCommasSurvive) {
  Config(kHubConfig);
  // A winner file holding only a month and no line ending. The closing run of March 1st must still
  // write a full line.
  WriteFile(P("topibbs.sco"), "05");
  // Commas inside both the name and the BBS must survive the comma-separated winner line.
  Put("KLUNE.ISC", scoreboard::NewScoreHeader(), {Record("BBS, THE", "SMITH, JOHN", 10, "02-20")});
  ASSERT_EQ(Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-01 01:00:00").exit_code, 0);
  WinnerValues back = ParseWinnerLine(SplitLines(ReadFile(P("topibbs.sco")))[0]);
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(back.Name), "SMITH, JOHN");
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(back.Bbs), "BBS, THE");
  EXPECT_EQ(back.Month, "02");
  // The closing run set the flag to 1. The next day's run clears it again.
  EXPECT_EQ(back.ProcessedFlag, 1);
  // The next day's run reads it back and carries the names into the headers it writes.
  ASSERT_EQ(Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-02 01:00:00").exit_code, 0);
  auto isc = scoreboard::ParseScoreFile(Bytes("KLUNE0.000"));
  ASSERT_TRUE(isc.has_value());
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(isc->Header.WinnerName), "SMITH, JOHN");
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(isc->Header.WinnerBbs), "BBS, THE");
  EXPECT_EQ(isc->Header.WinnerScore, 10);
  // The line ends in the blank that follows the flag field.
  EXPECT_EQ(SplitLines(ReadFile(P("topibbs.sco")))[0].back(), ' ');
  EXPECT_EQ(ParseWinnerLine(SplitLines(ReadFile(P("topibbs.sco")))[0]).ProcessedFlag, 0);
}

// After the 1st the hub clears TOPIBBS.SCO's processed flag. The file is replaced only when
// that changes its bytes; a file that already holds them is left as it is (the same file, not
// a copy renamed over it), so a day's later runs do not write and flush it again.
TEST_F(ScorlinkE2eTest, TopIbbsIsReplacedOnlyWhenClearingTheFlagChangesIt) {
  struct Case {
    const char* held;  // nullptr: no file
    const char* after;
    bool replaced;
  } cases[] = {
      {nullptr, "00,No Prior Month High Score, 0 ,, 0 \r\n", true},
      {"02,PREV, 500 ,OLD BBS, 1 \r\n", "02,PREV, 500 ,OLD BBS, 0 \r\n", true},
      {"02,PREV, 500 ,OLD BBS, 0 \n", "02,PREV, 500 ,OLD BBS, 0 \r\n", true},
      {"02,PREV,500,OLD BBS,0\r\n", "02,PREV, 500 ,OLD BBS, 0 \r\n", true},
      {"02,PREV, 500 ,OLD BBS, 0 \r\n", "02,PREV, 500 ,OLD BBS, 0 \r\n", false},
      {"00,No Prior Month High Score, 0 ,, 0 \r\n", "00,No Prior Month High Score, 0 ,, 0 \r\n",
       false},
  };
  Config(kHubConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held == nullptr ? "(none)" : c.held);
    // Clears the previous case's file, so the case without a file really starts with none.
    fs::remove(P("TOPIBBS.SCO"));
    ino_t before = 0;
    if (c.held != nullptr) {
      WriteFile(P("TOPIBBS.SCO"), c.held);
      before = Inode("TOPIBBS.SCO");
    }
    ASSERT_EQ(Run({"KLUNE", "KLUNE.CFG", "HUB"}, "2026-03-05 01:00:00").exit_code, 0);
    EXPECT_EQ(Bytes("TOPIBBS.SCO"), c.after);
    if (c.held != nullptr) {
      // A changed inode means the file was replaced by a new one. Matching bytes alone would not
      // show whether a rewrite happened.
      EXPECT_EQ(Inode("TOPIBBS.SCO") != before, c.replaced);
    }
  }
}

}  // namespace
}  // namespace scorlink
