#include "platform/charset_line.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "testing/fakes.h"
#include "testing/virtual_terminal.h"

namespace platform {
namespace {

using testing_support::ScriptedCallerLine;
using Mode = CharsetCallerLine::Mode;

struct Charset {
  ScriptedCallerLine* inner;
  int64_t now = 0;  // the line's clock, in milliseconds
  CharsetCallerLine line;
  explicit Charset(Mode mode) : Charset(std::make_unique<ScriptedCallerLine>(), mode) {}
  Charset(std::unique_ptr<ScriptedCallerLine> scripted, Mode mode)
      : inner(scripted.get()), line(std::move(scripted), mode, [this] { return now; }) {}
  std::string ReadAll() {
    std::string out;
    while (line.DataWaiting()) out.push_back(static_cast<char>(line.ReadByte()));
    return out;
  }
};

TEST(CharsetCallerLine, Cp437GoesOutAsItIs) {
  Charset c(Mode::kCp437);
  const std::string screen = "\x1b[2J\xC9\xCD\xBB \xDB\xB0 \x1b[6n\xFF";
  c.line.SendString(screen);
  EXPECT_EQ(c.inner->sent(), screen);
}

TEST(CharsetCallerLine, Utf8EncodesHighBytesAndHomesAfterAClear) {
  Charset c(Mode::kUtf8);
  c.line.SendString("\x1b[0;37;40m\x1b[2J\xC9\xCD\xBB");
  EXPECT_EQ(c.inner->sent(), "\x1b[0;37;40m\x1b[2J\x1b[H\u2554\u2550\u2557");
  // A clear split over two sends is still followed by a home.
  Charset split(Mode::kUtf8);
  split.line.SendString("ab\x1b[");
  split.line.SendString("2Jc\x1b[2K");
  EXPECT_EQ(split.inner->sent(), "ab\x1b[2J\x1b[Hc\x1b[2K");
  // Every byte 80h-FFh maps to its own character.
  Charset all(Mode::kUtf8);
  std::string high, expected;
  for (int b = 0x80; b <= 0xFF; ++b) {
    high.push_back(static_cast<char>(b));
    expected += Cp437ToUtf8(static_cast<uint8_t>(b));
  }
  all.line.SendString(high);
  EXPECT_EQ(all.inner->sent(), expected);
}

TEST(CharsetCallerLine, AutoProbesOnThePositionRequestAndDecides) {
  struct Case {
    const char* name;
    std::string first_report, second_report;
    Mode decided;
    std::string cleanup;
  };
  const Case cases[] = {
      {"cursor stayed: UTF-8", "\x1b[3;7R", "\x1b[3;7R", Mode::kUtf8, ""},
      {"three columns: CP437", "\x1b[3;7R", "\x1b[3;10R", Mode::kCp437, "\x1b[3;7H   \x1b[3;7H"},
      {"wrapped to the next row: CP437", "\x1b[2;79R", "\x1b[3;2R", Mode::kCp437,
       "\x1b[2;79H   \x1b[2;79H"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Charset c(Mode::kAuto);
    c.line.SendString("\x1b[6n");
    EXPECT_EQ(c.inner->TakeSent(), "\x1b[6n\xEF\xBB\xBF\x1b[6n");
    EXPECT_EQ(c.line.mode(), Mode::kAuto);
    c.inner->Type(k.first_report.substr(0, 4));
    EXPECT_EQ(c.ReadAll(), "");  // the first report is the probe's
    c.inner->Type(k.first_report.substr(4) + k.second_report);
    EXPECT_EQ(c.ReadAll(), k.second_report);  // the second answers the door
    EXPECT_EQ(c.line.mode(), k.decided);
    EXPECT_EQ(c.inner->TakeSent(), k.cleanup);
    c.line.SendString("\xDB");
    EXPECT_EQ(c.inner->sent(), k.decided == Mode::kUtf8 ? "\u2588" : "\xDB");
  }
}

// A terminal that answers the first request of the probe and never the second: that one
// answer is the door's once the second is overdue, and the line goes on as CP437.
TEST(CharsetCallerLine, OnlyTheFirstRequestAnsweredGivesTheDoorThatAnswer) {
  Charset c(Mode::kAuto);
  c.line.SendString("\x1b[6n");
  c.inner->TakeSent();
  c.now = 5000;
  c.inner->Type("\x1b[3;7R");
  EXPECT_EQ(c.ReadAll(), "");
  c.now += CharsetCallerLine::kSecondReportMillis - 1;
  EXPECT_EQ(c.ReadAll(), "");  // not yet overdue
  EXPECT_EQ(c.line.mode(), Mode::kAuto);
  c.now += 1;
  EXPECT_EQ(c.ReadAll(), "\x1b[3;7R");
  EXPECT_EQ(c.line.mode(), Mode::kCp437);
  EXPECT_EQ(c.inner->TakeSent(), "\x1b[3;7H   \x1b[3;7H");
  // Nothing is probed again; keys and bytes pass as they are.
  c.line.SendString("\x1b[6n\xDB");
  EXPECT_EQ(c.inner->TakeSent(), "\x1b[6n\xDB");
  c.inner->Type("x");
  EXPECT_EQ(c.ReadAll(), "x");
}

TEST(CharsetCallerLine, KeysTypedDuringTheProbeReachTheDoor) {
  Charset c(Mode::kAuto);
  c.line.SendString("\x1b[6n");
  c.inner->Type("ab\x1b[Ax\x1b[1;1R");
  EXPECT_EQ(c.ReadAll(), "ab\x1b[Ax");
  EXPECT_EQ(c.line.mode(), Mode::kAuto);
}

TEST(CharsetCallerLine, NoAnswerStaysCp437AndProbesAtMostTwice) {
  Charset c(Mode::kAuto);
  for (int i = 0; i < 3; ++i) {
    c.line.FlushInput();
    c.line.SendString("\x1b[6n");
  }
  EXPECT_EQ(c.inner->sent(), "\x1b[6n\xEF\xBB\xBF\x1b[6n\x1b[6n\xEF\xBB\xBF\x1b[6n\x1b[6n");
  EXPECT_EQ(c.line.mode(), Mode::kAuto);
  c.line.SendString("\xDB");
  EXPECT_EQ(c.inner->sent().back(), '\xDB');
}

// The test terminal itself: U+FEFF takes no cell in UTF-8 mode and three cells when its bytes
// are shown as CP437, so the probe is read back as a real terminal would answer it.
TEST(CharsetCallerLine, DetectionAgainstTheTestTerminalBothWays) {
  for (bool utf8_terminal : {true, false}) {
    SCOPED_TRACE(utf8_terminal ? "UTF-8 terminal" : "CP437 terminal");
    testing_support::VirtualTerminal vt;
    Charset c(Mode::kAuto);
    c.line.SendString("\x1b[4;20HHello\x1b[6n");
    const std::string out = c.inner->TakeSent();
    utf8_terminal ? vt.FeedUtf8(out) : vt.Feed(out);
    c.inner->Type(vt.TakeReplies());
    EXPECT_EQ(c.ReadAll().substr(0, 2), "\x1b[");
    EXPECT_EQ(c.line.mode(), utf8_terminal ? Mode::kUtf8 : Mode::kCp437);
    const std::string cleanup = c.inner->TakeSent();
    utf8_terminal ? vt.FeedUtf8(cleanup) : vt.Feed(cleanup);
    EXPECT_EQ(vt.RowText(4).substr(19, 10), "Hello     ") << vt.Dump();
    EXPECT_EQ(vt.CursorCol(), 25);
  }
}

}  // namespace
}  // namespace platform
