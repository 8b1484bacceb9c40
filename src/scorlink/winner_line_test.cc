#include "scorlink/winner_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace scorlink {
namespace {

TEST(WinnerLineTest, PrintForm) {
  EXPECT_EQ(PrintForm(0), " 0 ");
  EXPECT_EQ(PrintForm(1234), " 1234 ");
  EXPECT_EQ(PrintForm(-5), "-5 ");
  EXPECT_EQ(PrintForm(1e15), " 1000000000000000 ");
  EXPECT_EQ(PrintForm(std::numeric_limits<double>::quiet_NaN()), " 0 ");
}

TEST(WinnerLineTest, PrintFormWritesWhatPrintfWould) {
  // Whole numbers as "%.0f", others as "%.15g", after the sign position.
  for (double v : {0.5, 123.456, 0.1 + 0.2, -2.5, 1e-5, 5e-324, 123456789.123456789, 1e17,
                   999999999999999872.0, 1e18, 1e22, -3e25, 1.7976931348623157e308, 4.0e15 + 1,
                   -9007199254740993.0}) {
    char buf[400];
    double m = std::fabs(v);
    std::snprintf(buf, sizeof buf, m == std::floor(m) ? "%.0f" : "%.15g", m);
    SCOPED_TRACE(buf);
    EXPECT_EQ(PrintForm(v), std::string(v < 0 ? "-" : " ") + buf + " ");
  }
}

TEST(WinnerLineTest, HugePointsReadBackExactly) {
  // Found by fuzzing: 25 digits once read back as a neighbouring double.
  WinnerValues v = ParseWinnerLine("33,,5000333330000303300300000");
  EXPECT_EQ(ParseWinnerLine(FormatWinnerLine(v)).Points, v.Points);
  v.Points = 1e300;
  EXPECT_EQ(ParseWinnerLine(FormatWinnerLine(v)).Points, 1e300);
}

TEST(WinnerLineTest, InitialLineReadsAsNoWinner) {
  WinnerValues v = ParseWinnerLine(kInitialWinnerLine);
  EXPECT_EQ(v.Month, "00");
  EXPECT_EQ(v.Name, "No Prior Month High Score");
  EXPECT_EQ(v.Points, 0);
  EXPECT_EQ(v.Bbs, "");
  EXPECT_EQ(v.ProcessedFlag, 0);
  EXPECT_EQ(FormatWinnerLine(v), kInitialWinnerLine);
}

TEST(WinnerLineTest, PlainNamesAreWrittenAsTheyAre) {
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

}  // namespace
}  // namespace scorlink
