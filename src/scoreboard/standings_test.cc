// The inter-BBS standings: loading and sorting KLUNE.ISC, and the screen the caller sees.
#include "scoreboard/standings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scoreboard/board_test_util.h"
#include "scoreboard/score_export.h"
#include "testing/pty_process.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace scoreboard {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestDoor;

// Builds a record with the name and BBS blank-padded to 25 and 35 characters, so a test can
// compare a loaded entry with PadTo of the same text; the stem and date are fixed defaults.
ScoreRecord Rec(const std::string& name, double points, const std::string& bbs = "Far BBS",
                const std::string& date = "03-02") {
  ScoreRecord r;
  r.EntryBbs = PadTo(bbs, 35);
  r.EntryName = PadTo(name, 25);
  r.EntryScore = points;
  r.EntryStem = "KLUNE0  ";
  r.EntryDate = date;
  return r;
}

// The tail is appended after the formatted bytes, so a test can give the file extra bytes at its
// end that belong to no formatted record.
void WriteIsc(const fs::path& dir, const ScoreHeader& header,
              const std::vector<ScoreRecord>& records, const std::string& tail = "") {
  WriteFile(dir / "KLUNE.ISC", FormatScoreFile({header, records}) + tail);
}

// Players S01, S02, ... with points falling from 500.
std::vector<ScoreRecord> Positive(int n) {
  std::vector<ScoreRecord> records;
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%02d", i);
    // Points 499, 498, ... are already highest first, so the sorted order equals the file order
    // and a row can be checked by its name. For any n below 500, all the points stay above 0.
    records.push_back(Rec(name, 500 - i));
  }
  return records;
}

// The two ties keep the file order: B and D both have 30 and A and C both have 10. F (0) ranks
// above E (-1). Sorting drops no entry; leaving out the 0 and negative entries happens only on
// screen.
TEST(LoadStandings, SortsByPointsKeepingFileOrderForTies) {
  std::vector<StandingsEntry> sorted = SortStandings(
      {Rec("A", 10), Rec("B", 30), Rec("C", 10), Rec("D", 30), Rec("E", -1), Rec("F", 0)});
  std::string order;
  for (const StandingsEntry& e : sorted) order += e.Name[0];
  EXPECT_EQ(order, "BDACFE");
}

// Infinity ranks first and 5 second. NaN ranks level with -infinity, and because N comes before M
// in the input, the stable order puts N first.
TEST(LoadStandings, DamagedPointsSortLast) {
  std::vector<StandingsEntry> sorted =
      SortStandings({Rec("N", std::nan("")), Rec("A", 5), Rec("I", INFINITY), Rec("M", -INFINITY)});
  std::string order;
  for (const StandingsEntry& e : sorted) order += e.Name[0];
  EXPECT_EQ(order, "IANM");  // not a number ranks as the lowest points, in file order
}

// 98 trailing bytes take the file to exactly 600, so the formatted header and one record take 502
// bytes. The filler must not turn into a second entry.
TEST(LoadStandings, SixHundredByteFileHoldsOneRecord) {
  TempDir dir;
  ScoreHeader header = NewScoreHeader();
  header.WinnerName = "OLD WINNER";
  WriteIsc(dir.path(), header, {Rec("ALICE", 12)}, std::string(98, 'Z'));
  // The size is asserted first so the test fails here if the formatted layout ever changes length,
  // rather than at a confusing entry count.
  ASSERT_EQ(fs::file_size(dir.path() / "KLUNE.ISC"), 600u);
  Standings s = LoadStandings(dir.path());
  ASSERT_EQ(s.Entries.size(), 1u);
  EXPECT_EQ(s.Entries[0].Name, PadTo("ALICE", 25));
  EXPECT_EQ(s.Entries[0].Bbs, PadTo("Far BBS", 35));
  EXPECT_EQ(s.Entries[0].Score, 12);
  EXPECT_EQ(s.Entries[0].Date, "03-02");
  // The winner name is compared after trimming, because the header keeps the field as stored,
  // blanks included.
  EXPECT_EQ(TrimTrailingBlanks(s.Header.WinnerName), "OLD WINNER");
}

TEST(LoadStandings, MissingEmptyOrShortFilesHaveNoEntries) {
  // A null pointer stands for "write no file". An empty file and a 5-byte file are both too short
  // for a header.
  for (const char* content : {static_cast<const char*>(nullptr), "", "short"}) {
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    // Each case gets its own directory, so a file written in one iteration can never be read in
    // the next.
    TempDir dir;
    if (content != nullptr) WriteFile(dir.path() / "KLUNE.ISC", content);
    Standings s = LoadStandings(dir.path());
    EXPECT_TRUE(s.Entries.empty());
    EXPECT_EQ(TrimTrailingBlanks(s.Header.WinnerName), kNoPriorWinner);
  }
}

class StandingsScreen : public ::testing::Test {
 protected:
  // The keys are queued before the screen runs. EndsDoor returning true means the door ended
  // because it waited for a key the test never typed.
  void Show(const std::string& keys) {
    t.line.Type(keys);
    EXPECT_FALSE(t.EndsDoor([&] { ShowStandings(t.door, dir.path()); }))
        << "the standings waited for more keys than the test gave";
  }
  // Builds the caller's screen as it was just before the k-th clear, with k counted from 1.
  std::unique_ptr<testing_support::VirtualTerminal> Before(int k) {
    auto vt = std::make_unique<testing_support::VirtualTerminal>();
    FeedUpToClear(*vt, t.line.sent(), k);
    return vt;
  }
  // 1000 is a clear count that no test here reaches, so the whole output is fed in and this gives
  // the last screen shown.
  std::unique_ptr<testing_support::VirtualTerminal> Final() { return Before(1000); }
  // Only the final pause sends ESC right after ") to Continue "; the page prompt carries on with "
  // or (E) to Exit", so it is not counted here.
  int Pauses() const { return CountOf(t.line.sent(), ") to Continue \x1b"); }
  // Only the page prompt contains "to Exit", so this counts page prompts alone.
  int PagePrompts() const { return CountOf(t.line.sent(), "to Exit"); }

  TempDir dir;
  TestDoor t;
};

TEST_F(StandingsScreen, HeaderAndOneEntryWithTheirColours) {
  ScoreHeader header = NewScoreHeader();
  header.WinnerMonth = "02";
  header.WinnerName = "JOHN SMITH";
  header.WinnerBbs = "Hub BBS";
  header.WinnerScore = 4321;
  // With a single entry the screen needs one Enter, for the final pause.
  WriteIsc(dir.path(), header, {Rec("ALICE", 1234, "Far BBS", "03-04")});
  Show("\r");
  auto vt = Final();
  const std::string title = " KLUNE DICE  Inter-BBS Standings ";
  EXPECT_EQ(vt->RowText(1).substr(22, title.size()), title);  // column (80 - 33) / 2 = 23
  EXPECT_EQ(vt->Fg(1, 24), 15);
  EXPECT_EQ(vt->Bg(1, 23), 4);
  EXPECT_EQ(vt->Bg(1, 22), 0);
  const std::string winner = "Prior Winner: JOHN SMITH, Hub BBS 4321";
  EXPECT_EQ(vt->RowText(3).substr(20, winner.size()), winner);  // column (80 - 38) / 2 = 21
  EXPECT_EQ(vt->Fg(3, 21), 15);                                 // label
  // Columns are traced from start column 21: "Prior Winner:" takes 21-33, a blank 34, "JOHN
  // SMITH," 35-45, a blank 46, "Hub BBS" 47-53, a blank 54 and "4321" 55-58.
  EXPECT_EQ(vt->Fg(3, 34), 15);                                 // the blank after the label
  EXPECT_EQ(vt->Fg(3, 35), 11);                                 // name
  EXPECT_EQ(vt->Fg(3, 45), 11);                                 // its comma
  EXPECT_EQ(vt->Fg(3, 46), 15);                                 // a blank
  EXPECT_EQ(vt->Fg(3, 47), 15);                                 // BBS
  EXPECT_EQ(vt->Fg(3, 55), 11);                                 // points
  EXPECT_EQ(vt->Fg(3, 58), 11);
  EXPECT_EQ(vt->RowText(5).substr(0, 79),
            "Player Name..............     Score   Date  BBS Name...........................");
  EXPECT_EQ(vt->Bg(5, 1), 4);
  EXPECT_EQ(vt->RowText(7).substr(0, 79),
            PadTo("ALICE", 25) + "  " + "    1234" + "  " + "03-04" + "  " + PadTo("Far BBS", 35));
  EXPECT_EQ(vt->Fg(7, 1), 15);
  EXPECT_EQ(vt->Fg(7, 28), 12);
  EXPECT_EQ(vt->Fg(7, 38), 10);
  EXPECT_EQ(vt->Fg(7, 45), 11);
  EXPECT_EQ(Pauses(), 1);
}

TEST_F(StandingsScreen, NoPriorWinnerYetAndNoEntries) {
  ExportToScoreFile({}, "Test BBS", dir.path());  // the file as the game creates it
  Show("\r");
  auto vt = Final();
  // The BBS name is blank, which leaves two blanks between the comma and the 0 points.
  EXPECT_TRUE(vt->Contains("Prior Winner: No Prior Month High Score,  0")) << vt->Dump();
  EXPECT_EQ(vt->RowText(7), Blanks(80));
  EXPECT_EQ(Pauses(), 1);
  // With no entries there is no page to turn, so the only pause is the final one.
  EXPECT_EQ(PagePrompts(), 0);
}

TEST_F(StandingsScreen, ZeroAndNegativePointsTakeNoRow) {
  WriteIsc(dir.path(), NewScoreHeader(),
           {Rec("ZERO", 0), Rec("A", 5), Rec("NEG", -3), Rec("B", 2)});
  Show("\r");
  auto vt = Final();
  EXPECT_EQ(vt->RowText(7).substr(0, 2), "A ");
  EXPECT_EQ(vt->RowText(8).substr(0, 2), "B ");
  EXPECT_EQ(vt->RowText(9), Blanks(80));
  EXPECT_EQ(t.line.sent().find("ZERO"), std::string::npos);
  EXPECT_EQ(t.line.sent().find("NEG"), std::string::npos);
}

// Fifteen entries fill rows 7-21 exactly. The page prompt still follows, even though nothing is
// left, so the second Enter lands on a redrawn page with no rows before the final pause.
TEST_F(StandingsScreen, FifteenEntriesPromptThenAnEmptyPageThenThePause) {
  WriteIsc(dir.path(), NewScoreHeader(), Positive(15));
  Show("\r\r");
  auto first = Before(2);
  EXPECT_EQ(first->RowText(7).substr(0, 3), "S01");
  EXPECT_EQ(first->RowText(21).substr(0, 3), "S15");
  auto last = Final();
  EXPECT_TRUE(last->Contains("Inter-BBS Standings"));
  EXPECT_EQ(last->RowText(7), Blanks(80));
  EXPECT_EQ(PagePrompts(), 1);
  EXPECT_EQ(Pauses(), 1);
  // The final pause is sent after the last clear of the screen, so it belongs to the empty second
  // page.
  EXPECT_GT(t.line.sent().rfind(") to Continue \x1b"), t.line.sent().rfind("\x1b[2J"));
}

TEST_F(StandingsScreen, SixteenthEntryOpensTheSecondPage) {
  WriteIsc(dir.path(), NewScoreHeader(), Positive(16));
  Show("\r\r");
  EXPECT_FALSE(Before(2)->Contains("S16"));
  auto second = Final();
  EXPECT_EQ(second->RowText(7).substr(0, 3), "S16");
  EXPECT_EQ(second->RowText(8), Blanks(80));
  EXPECT_EQ(PagePrompts(), 1);
}

TEST_F(StandingsScreen, ExitLeavesAtOnceWithoutThePause) {
  WriteIsc(dir.path(), NewScoreHeader(), Positive(40));
  // A lowercase "e" at the first page prompt is accepted as well.
  Show("e");
  EXPECT_EQ(PagePrompts(), 1);
  EXPECT_EQ(Pauses(), 0);
  EXPECT_EQ(t.line.sent().find("S16"), std::string::npos);
}

TEST_F(StandingsScreen, ControlCharactersFromOtherBbsesAreShownHarmlessly) {
  ScoreHeader header = NewScoreHeader();
  header.WinnerName = std::string("BAD\x1b[2JWIN");
  header.WinnerBbs = std::string("HUB\x07\x1b]0;owned\x07");
  // The explicit length of 12 keeps every byte, including the DEL. In the BBS string below, the
  // same length drops the final "J" of its 13 bytes, which is why the BBS row ends in "?[2".
  std::string evil_name("EVIL\x1b[31m\x0c\x7fX", 12);
  std::string evil_bbs("BBS\x1b[1;1H\x1b[2J", 12);
  WriteIsc(dir.path(), header, {Rec(evil_name, 50, evil_bbs, "\x1b[0mX")});
  const std::string stored = ReadFile(dir.path() / "KLUNE.ISC");
  Show("\r");
  auto vt = Final();
  EXPECT_TRUE(vt->Contains("Prior Winner: BAD?[2JWIN, HUB??]0;owned?")) << vt->Dump();
  // Each control byte (ESC, FF, DEL) becomes one "?", so the 12 bytes stay 12 columns wide and
  // later columns do not shift.
  EXPECT_EQ(vt->RowText(7).substr(0, 12), "EVIL?[31m??X");
  EXPECT_EQ(vt->RowText(7).substr(37, 5), "?[0mX");
  EXPECT_EQ(vt->RowText(7).substr(44, 12), "BBS?[1;1H?[2");
  const std::string& sent = t.line.sent();
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
  EXPECT_EQ(sent.find('\x0c'), std::string::npos);
  EXPECT_EQ(sent.find('\x7f'), std::string::npos);
  // The clear inside the stored winner name arrives as "?[2J", so the one real clear is the door's
  // own.
  EXPECT_EQ(CountOf(sent, "\x1b[2J"), 1);  // the door's own clear only
  // The harmless form is produced only for output; the score file on disk is left byte for byte as
  // it was.
  EXPECT_EQ(ReadFile(dir.path() / "KLUNE.ISC"), stored);
}

TEST_F(StandingsScreen, GarbageFileShowsWithoutHarm) {
  // The fixed seed makes the random bytes the same on every run, so a failure can be repeated.
  std::mt19937 random(11);
  std::string garbage(251 * 60 + 17, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  WriteFile(dir.path() / "KLUNE.ISC", garbage);
  // Ten Enters give enough keys for the pages and the final pause.
  t.line.Type(std::string(10, '\r'));
  EXPECT_FALSE(t.EndsDoor([&] { ShowStandings(t.door, dir.path()); }));
  const std::string& sent = t.line.sent();
  size_t control =
      sent.find_first_of(std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c"
                                     "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
                                     "\x19\x1a\x1c\x1d\x1e\x1f\x7f",
                                     30));
  EXPECT_EQ(control, std::string::npos) << "code " << int(sent[control]);
  // Every ESC the caller received came from the door itself: "ESC[" then digits and ";".
  for (size_t p = sent.find('\x1b'); p != std::string::npos; p = sent.find('\x1b', p + 1)) {
    // The assert stops the loop before reading past the end when ESC is the last byte sent.
    ASSERT_LT(p + 1, sent.size());
    EXPECT_EQ(sent[p + 1], '[');
  }
}

}  // namespace
}  // namespace scoreboard
