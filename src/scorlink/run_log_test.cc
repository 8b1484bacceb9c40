#include "scorlink/run_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scoreboard/board_text.h"
#include "scorlink/scorlink_test_util.h"
#include "scorlink/screen.h"

namespace scorlink {
namespace {

TEST(RunLogTest, StampAndZoneForm) {
  platform::LocalTime t{.year = 2026, .month = 3, .day = 2, .hour = 4, .minute = 5, .second = 59};
  EXPECT_EQ(FormatLogStamp(t), "03-02 04:05");
  EXPECT_EQ(FormatLogLine("03-02 04:05", " Loaded: KLUNE.ISC", false),
            "03-02 04:05 Loaded: KLUNE.ISC");
  EXPECT_EQ(FormatLogLine("03-02 04:05", "   KLUNE0.009: Invalid Node Number", true),
            "03-02 04:05      KLUNE0.009: Invalid Node Number");
  EXPECT_EQ(FormatLogLine("03-02 04:05", "A\r\nB\x1b\x7f", false), "03-02 04:05A??B??");
}

// Every byte value at every offset of a text long enough to be read eight bytes at a time:
// the log line shows the text as the screens do, a control byte (0-31, 127) as "?".
TEST(RunLogTest, EveryControlByteIsShownAsAQuestionMarkWhereverItStands) {
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 24; ++at) {
      std::string text = "Name Of A Player At A BBS";
      text[at] = static_cast<char>(value);
      SCOPED_TRACE(::testing::Message() << "byte " << value << " at " << at);
      EXPECT_EQ(FormatLogLine("03-02 04:05", text, false),
                "03-02 04:05" + scoreboard::ScreenSafe(text));
      const bool control = value < 32 || value == 127;
      EXPECT_EQ(FormatLogLine("03-02 04:05", text, false)[11 + at],
                control ? '?' : static_cast<char>(value));
    }
  }
}

TEST(RunLogTest, AppendsCrLfLinesAndCreatesNothingUntilWritten) {
  TempDir dir;
  { RunLog log(dir.path(), "03-02 04:05"); }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "SCORLINK.LOG"));
  WriteFile(dir.path() / "scorlink.log", "old\r\n");
  {
    RunLog log(dir.path(), "03-02 04:05");
    log.Line(" Loaded: KLUNE.ISC");
    log.Zone("   Duplicate Entry Deleted: X");
    log.Rule();
  }
  EXPECT_EQ(ReadFile(dir.path() / "scorlink.log"),
            "old\r\n03-02 04:05 Loaded: KLUNE.ISC\r\n"
            "03-02 04:05      Duplicate Entry Deleted: X\r\n" +
                std::string(79, '-') + "\r\n");
}

TEST(RunLogTest, PiecesFormOneZoneLineAndFlushReachesTheFile) {
  TempDir dir;
  RunLog log(dir.path(), "03-02 04:05");
  log.Zone({"   Table Full (", "1000", "): Left Out ", "A\x1b", " / ", "B", " 7 "});
  log.Line(" Imported: KLUNE0.001");
  log.Flush();
  // Before the log is closed: flushed lines are on disk.
  EXPECT_EQ(ReadFile(dir.path() / "SCORLINK.LOG"),
            "03-02 04:05      Table Full (1000): Left Out A? / B 7 \r\n"
            "03-02 04:05 Imported: KLUNE0.001\r\n");
}

// The lines about one packet past the cap: each counts once among the lines not logged, new
// lines and repeats alike, also a run of repeats that began before the cap and goes on past it.
TEST(RunLogTest, PastThePacketCapEveryLineIsCountedOnce) {
  const struct Case {
    const char* name;
    size_t distinct_first;              // distinct lines before the sequence
    std::vector<std::string> sequence;  // then these, in order
    size_t counted;                     // the lines the closing line counts
    size_t last_shown;                  // lines of the sequence that are in the log
  } cases[] = {
      {"a run reaching the cap, then new lines and a repeat",
       kPacketLinesShown - 1,
       {"R", "R", "R", "R", "R", "R", "S", "S", "R"},
       8,
       1},
      {"a run crossing the cap",
       kPacketLinesShown - 3,
       {"R", "R", "R", "R", "R", "R", "R", "R", "R", "R"},
       7,
       3},
      {"only new lines past the cap", kPacketLinesShown, {"A", "B", "C"}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    size_t left_out = 0;
    {
      RunLog log(dir.path(), "03-02 04:05");
      log.BeginPacket("KLUNE0.001");
      for (size_t i = 0; i < c.distinct_first; ++i) log.Zone("   Line " + std::to_string(i));
      EXPECT_EQ(log.OnlyCounting(), c.distinct_first >= kPacketLinesShown);
      for (const std::string& line : c.sequence) log.Zone({"   ", line});
      EXPECT_TRUE(log.OnlyCounting());
      log.EndPacket();
      EXPECT_FALSE(log.OnlyCounting());
      left_out = log.LinesLeftOut();
    }
    std::string expected;
    for (size_t i = 0; i < c.distinct_first; ++i) {
      expected += "03-02 04:05      Line " + std::to_string(i) + "\r\n";
    }
    for (size_t i = 0; i < c.last_shown; ++i) {
      expected += "03-02 04:05      " + c.sequence[i] + "\r\n";
    }
    expected += "03-02 04:05      " + std::to_string(c.counted) +
                " More Lines About KLUNE0.001 Not Logged\r\n";
    EXPECT_EQ(ReadFile(dir.path() / "SCORLINK.LOG"), expected);
    EXPECT_EQ(left_out, c.counted);
  }
}

TEST(ScreenTest, CentringColoursAndSafeText) {
  EXPECT_EQ(CenterColumn(32), 25);  // " Inter-BBS Import/Export Module "
  EXPECT_EQ(CenterColumn(18), 32);  // " v2.0    09/14/93 "
  EXPECT_EQ(CenterColumn(33), 24);
  EXPECT_EQ(ColorSequence(15, 1), "\x1b[0;1;37;44m");
  EXPECT_EQ(ColorSequence(13, 0), "\x1b[0;1;35;40m");
  EXPECT_EQ(ColorSequence(14, 0), "\x1b[0;1;33;40m");
  EXPECT_EQ(ColorSequence(4, 0), "\x1b[0;31;40m");
  EXPECT_EQ(ColorSequence(0, 7), "\x1b[0;30;47m");
  EXPECT_EQ(ColorSequence(15, 4), "\x1b[0;1;37;41m");
  std::ostringstream out;
  Screen screen(out);
  screen.Center(3, " v2.0    09/14/93 ");
  screen.Print("X\x1b[2J\x9b");
  EXPECT_EQ(out.str(), "\x1b[3;32H v2.0    09/14/93 X?[2J?");
}

}  // namespace
}  // namespace scorlink
