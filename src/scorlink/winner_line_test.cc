/*
 * Checks the TOPIBBS.SCO line format. It compares PrintForm's text with printf's. It checks that
 * FormatWinnerLine and ParseWinnerLine round-trip points, quoted names and control bytes. It
 * checks how short or malformed lines read. The last test runs the utility twice under a fake
 * clock in a temporary directory with a config and a score file. After each run it checks that
 * TOPIBBS.SCO holds one line and that the score file's header carries the same winner.
 */
#include "scorlink/winner_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "scorlink/scorlink_run.h"
#include "scorlink/scorlink_test_util.h"
#include "testing/fakes.h"

namespace scorlink {
namespace {

TEST(WinnerLineTest, PrintForm) {
  EXPECT_EQ(PrintForm(0), " 0 ");
  EXPECT_EQ(PrintForm(1234), " 1234 ");
  EXPECT_EQ(PrintForm(-5), "-5 ");
  // 1e15 is whole, so it is written with every digit and no exponent, unlike "%.15g".
  EXPECT_EQ(PrintForm(1e15), " 1000000000000000 ");
  // A non-finite value is written as zero.
  EXPECT_EQ(PrintForm(std::numeric_limits<double>::quiet_NaN()), " 0 ");
}

TEST(WinnerLineTest, PrintFormWritesWhatPrintfWould) {
  // Whole numbers as "%.0f", others as "%.15g", after the sign position.
  for (double v : {0.5, 123.456, 0.1 + 0.2, -2.5, 1e-5, 5e-324, 123456789.123456789, 1e17,
                   999999999999999872.0, 1e18, 1e22, -3e25, 1.7976931348623157e308, 4.0e15 + 1,
                   -9007199254740993.0}) {
    char buf[400];
    double m = std::fabs(v);
    // The reference uses the same split as PrintForm, so 1e22 and the largest double are compared
    // in full. The list has values on both sides of 1e18, where PrintForm moves from integer to
    // fixed conversion.
    std::snprintf(buf, sizeof buf, m == std::floor(m) ? "%.0f" : "%.15g", m);
    SCOPED_TRACE(buf);
    EXPECT_EQ(PrintForm(v), std::string(v < 0 ? "-" : " ") + buf + " ");
  }
}

TEST(WinnerLineTest, HugePointsReadBackExactly) {
  // Found by fuzzing: 25 digits once read back as a neighbouring double.
  WinnerValues v = ParseWinnerLine("33,,5000333330000303300300000");
  EXPECT_EQ(ParseWinnerLine(FormatWinnerLine(v)).Points, v.Points);
  // 1e300 tests a whole magnitude far above 1e18, which is written by the fixed to_chars path.
  v.Points = 1e300;
  EXPECT_EQ(ParseWinnerLine(FormatWinnerLine(v)).Points, 1e300);
}

TEST(WinnerLineTest, PointsThatAreNotWholeReadBackExactly) {
  // Found by fuzzing: a packet's score of 80.00000000075310... went into TOPIBBS.SCO with 15
  // digits, so the next day's headers carried another value than the closing day's.
  struct Case {
    double points;
    const char* text;
  } cases[] = {
      {2.5, " 2.5 "},
      {-0.75, "-0.75 "},
      {0.1 + 0.2, " 0.30000000000000004 "},
      {80.00000000075310, " 80.0000000007531 "},
      {std::nextafter(80.0000000007531, 81.0), " 80.00000000075312 "},
      {1e-5, " 0.00001 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WinnerValues v{"02", "ANN", c.points, "BBS", 1};
    const std::string line = FormatWinnerLine(v);
    EXPECT_EQ(line, std::string("02,ANN,") + c.text + ",BBS, 1 ");
    EXPECT_EQ(ParseWinnerLine(line).Points, c.points);
  }
  WinnerValues tiny{"02", "ANN", 5e-324, "BBS", 1};
  // The smallest subnormal written in fixed form takes hundreds of digits. It must still fit
  // PrintForm's buffer and read back unchanged.
  EXPECT_EQ(ParseWinnerLine(FormatWinnerLine(tiny)).Points, 5e-324);
  // A whole 400 gets no fraction even though points are written with exact set.
  EXPECT_EQ(FormatWinnerLine({"02", "ANN", 400, "BBS", 1}), "02,ANN, 400 ,BBS, 1 ");
}

TEST(WinnerLineTest, InitialLineReadsAsNoWinner) {
  WinnerValues v = ParseWinnerLine(kInitialWinnerLine);
  EXPECT_EQ(v.Month, "00");
  EXPECT_EQ(v.Name, "No Prior Month High Score");
  EXPECT_EQ(v.Points, 0);
  EXPECT_EQ(v.Bbs, "");
  EXPECT_EQ(v.ProcessedFlag, 0);
  // Formatting the parsed values gives back kInitialWinnerLine byte for byte, so reading and
  // rewriting a fresh file leaves it unchanged.
  EXPECT_EQ(FormatWinnerLine(v), kInitialWinnerLine);
}

TEST(WinnerLineTest, PlainNamesAreWrittenAsTheyAre) {
  // Trailing blanks need no quotes and survive, since the reader skips only the blanks before an
  // item.
  WinnerValues v{"02", "JOHN SMITH   ", 4321, "THE BBS  ", 1};
  EXPECT_EQ(FormatWinnerLine(v), "02,JOHN SMITH   , 4321 ,THE BBS  , 1 ");
  WinnerValues back = ParseWinnerLine(FormatWinnerLine(v));
  EXPECT_EQ(back.Name, v.Name);
  EXPECT_EQ(back.Bbs, v.Bbs);
  EXPECT_EQ(back.Points, 4321);
  EXPECT_EQ(back.ProcessedFlag, 1);
}

TEST(WinnerLineTest, NamesWithCommasAndQuotesSurviveARoundTrip) {
  struct Case {
    const char* name;
    const char* bbs;
    const char* line;
  } cases[] = {
      {"SMITH, JOHN", "BBS, THE", "12,\"SMITH, JOHN\", 7 ,\"BBS, THE\", 1 "},
      {"SAY \"HI\"", "A", "12,\"SAY \"\"HI\"\"\", 7 ,A, 1 "},
      {" LEADING", "", "12,\" LEADING\", 7 ,, 1 "},
      {"\"", ",", "12,\"\"\"\", 7 ,\",\", 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinnerValues v{"12", c.name, 7, c.bbs, 1};
    EXPECT_EQ(FormatWinnerLine(v), c.line);
    WinnerValues back = ParseWinnerLine(c.line);
    EXPECT_EQ(back.Month, "12");
    EXPECT_EQ(back.Name, c.name);
    EXPECT_EQ(back.Points, 7);
    EXPECT_EQ(back.Bbs, c.bbs);
    EXPECT_EQ(back.ProcessedFlag, 1);
  }
}

TEST(WinnerLineTest, MissingOrOddFieldsReadAsEmpty) {
  struct Case {
    const char* line;
    const char* month;
    const char* name;
    double points;
    int flag;
  } cases[] = {
      {"", "", "", 0, 0},
      {"03", "03", "", 0, 0},
      {"03,ANN", "03", "ANN", 0, 0},
      {"  03 ,  ANN,   17", "03 ", "ANN", 17, 0},
      {"03,ANN,x,BBS,1", "03", "ANN", 0, 1},
      {"03,\"UNCLOSED", "03", "UNCLOSED", 0, 0},
      {"03,ANN,99999999999999999999999999,B,7", "03", "ANN", 1e26, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WinnerValues v = ParseWinnerLine(c.line);
    EXPECT_EQ(v.Month, c.month);
    EXPECT_EQ(v.Name, c.name);
    EXPECT_DOUBLE_EQ(v.Points, c.points);
    EXPECT_EQ(v.ProcessedFlag, c.flag);
  }
}

// Every byte that acts on a terminal or ends a line: codes 0-31 and 127.
std::vector<std::string> ControlBytes() {
  std::vector<std::string> bytes;
  for (int b = 0; b < 32; ++b) bytes.push_back(std::string(1, static_cast<char>(b)));
  bytes.push_back("\x7f");
  return bytes;
}

bool HasControlByte(const std::string& text) {
  for (char c : text) {
    // The byte is read as unsigned so that bytes above 127 are not negative and are not counted as
    // controls.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return true;
  }
  return false;
}

TEST(WinnerLineTest, ControlBytesAreWrittenAsQuestionMarksSoTheLineStaysOne) {
  for (const std::string& b : ControlBytes()) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(b[0])));
    // Each control byte goes into all three texts, and the BBS also ends in CR LF, so the BBS
    // alone checks three replacements.
    WinnerValues v{"0" + b, "EVIL" + b + "NAME, \"X\"" + b, 400, "BBS" + b + "\r\n", 1};
    WinnerValues safe = LineSafeWinner(v);
    EXPECT_EQ(safe.Month, "0?");
    EXPECT_EQ(safe.Name, "EVIL?NAME, \"X\"?");
    EXPECT_EQ(safe.Bbs, "BBS???");
    EXPECT_EQ(safe.Points, 400);
    EXPECT_EQ(safe.ProcessedFlag, 1);
    const std::string line = FormatWinnerLine(v);
    // The comma and quotes in the name still force quoting after the replacement.
    EXPECT_EQ(line, "0?,\"EVIL?NAME, \"\"X\"\"?\", 400 ,BBS???, 1 ");
    EXPECT_FALSE(HasControlByte(line));
    WinnerValues back = ParseWinnerLine(line);
    EXPECT_EQ(back.Month, safe.Month);
    EXPECT_EQ(back.Name, safe.Name);
    EXPECT_EQ(back.Points, 400);
    EXPECT_EQ(back.Bbs, safe.Bbs);
    EXPECT_EQ(back.ProcessedFlag, 1);
  }
  // The PC characters above 127 are no controls and stay as they are.
  WinnerValues pc{"03", "\x80\x9b\xdb\xff", 1, "\xc9\xcd", 0};
  // Bytes above 127 are written unchanged and without quotes.
  EXPECT_EQ(FormatWinnerLine(pc), "03,\x80\x9b\xdb\xff, 1 ,\xc9\xcd, 0 ");
}

// The hub closes the month on the 1st with a winner whose name and BBS hold a control byte,
// a comma and a quote, then runs again on the 2nd. Both runs go through the utility itself
// with a fake clock.
TEST(WinnerLineTest, MonthCloseWritesOneLineThatReadsBackAsWritten) {
  for (const std::string& b : ControlBytes()) {
    const int code = static_cast<unsigned char>(b[0]);
    SCOPED_TRACE(code);
    TempDir dir;
    WriteFile(dir.path() / "KLUNE.CFG", JoinLines(KluneConfigLines("000")));
    const std::string name = "EVIL" + b + "O'NEIL, \"J\"";
    const std::string bbs = "HUB" + b + "BBS";
    // Both records are dated in the month before the fake clock's March; the higher one, 300, is
    // the winner the checks expect.
    WriteFile(dir.path() / "KLUNE.ISC",
              ScoreBytes(scoreboard::NewScoreHeader(),
                         {Record(bbs, "ANN", 100, "02-20"), Record(bbs, name, 300, "02-27")}));
    auto run = [&](int day) {
      testing_support::FakeClock clock(
          {.year = 2026, .month = 3, .day = day, .hour = 0, .minute = 30});
      std::ostringstream screen;
      RunOptions options;
      options.Dir = dir.path();
      options.CommandTail = "KLUNE KLUNE.CFG HUB";
      options.Clock = &clock;
      options.ScreenOut = &screen;
      return RunScorlink(options);
    };
    // The expected texts are the '?' forms cut or padded by FitText to 25 and 35 bytes.
    const std::string safe_name = scoreboard::FitText("EVIL?O'NEIL, \"J\"", 25);
    const std::string safe_bbs = scoreboard::FitText("HUB?BBS", 35);
    auto check = [&](int flag) {
      const std::string bytes = ReadFile(dir.path() / "TOPIBBS.SCO");
      ASSERT_GE(bytes.size(), 2u);
      // The file must end in CR LF and hold no other control byte, so the winner's control byte
      // could not split it.
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
      EXPECT_FALSE(HasControlByte(bytes.substr(0, bytes.size() - 2)));
      std::vector<std::string> lines = SplitLines(bytes);
      // Exactly one line shows that no CR or LF from the name reached the file.
      ASSERT_EQ(lines.size(), 1u);
      WinnerValues read = ParseWinnerLine(lines[0]);
      EXPECT_EQ(read.Month, "02");
      EXPECT_EQ(read.Name, safe_name);
      EXPECT_EQ(read.Points, 300);
      EXPECT_EQ(read.Bbs, safe_bbs);
      EXPECT_EQ(read.ProcessedFlag, flag);
      // The score file's header carries the same winner.
      auto isc = scoreboard::ReadScoreFile(dir.path(), "KLUNE.ISC");
      ASSERT_TRUE(isc.has_value());
      EXPECT_EQ(isc->Header.WinnerMonth, "02");
      EXPECT_EQ(isc->Header.WinnerName, safe_name);
      EXPECT_EQ(isc->Header.WinnerScore, 300);
      EXPECT_EQ(isc->Header.WinnerBbs, safe_bbs);
    };
    // The run on the 1st closes February and sets the flag to 1. The run on the 2nd keeps the same
    // winner and leaves the flag at 0.
    ASSERT_EQ(run(1), RunOutcome::kCompleted);
    check(1);
    // The game adds a player of the new month; the player's bytes stay as they are.
    auto isc = scoreboard::ReadScoreFile(dir.path(), "KLUNE.ISC");
    ASSERT_TRUE(isc.has_value());
    const scoreboard::ScoreRecord fresh = Record(bbs, "NEW" + b + "ONE", 5, "03-02");
    // The new record is written under the header the first run left behind.
    WriteFile(dir.path() / "KLUNE.ISC", ScoreBytes(isc->Header, {fresh}));
    ASSERT_EQ(run(2), RunOutcome::kCompleted);
    check(0);
    isc = scoreboard::ReadScoreFile(dir.path(), "KLUNE.ISC");
    ASSERT_TRUE(isc.has_value());
    ASSERT_EQ(isc->Records.size(), 1u);
    // The expected name is FitText of the raw name with no ScreenSafe step, so the control byte is
    // still there after the second run.
    EXPECT_EQ(isc->Records[0].EntryName, scoreboard::FitText("NEW" + b + "ONE", 25));
    EXPECT_EQ(isc->Records[0].EntryBbs, scoreboard::FitText(bbs, 35));
  }
}

}  // namespace
}  // namespace scorlink
