// GetInput and the pauses built on it: keys from both sides, editing, wrap, limits, time-outs.
#include <gtest/gtest.h>

#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace hatchway {
namespace {

using testing_support::CallerKind;
using testing_support::TestDoor;

// A line input with echo in bright green from column 1 of row 5.
void ReadLine(TestDoor& t, int max_length = 0, int32_t timeout = 0, bool hot_key = false) {
  t.door.GetInput({.max_length = max_length,
                   .timeout = timeout,
                   .echo_fg = 10,
                   .hot_key = hot_key,
                   .prompt_fg = 15,
                   .row = 5,
                   .col = 1,
                   .echo = true});
}

TEST(GetInput, CallerTypesALineWithEchoAndLineEnd) {
  TestDoor t;
  t.line.Type("hello\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, "hello");
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  EXPECT_EQ(vt.RowText(5).substr(0, 6), "hello ");
  EXPECT_EQ(vt.Fg(5, 1), 10);
  EXPECT_EQ(t.line.sent().substr(t.line.sent().size() - 2), "\r\n");
  EXPECT_EQ(t.screen.RowText(5).substr(0, 5), "hello");  // mirrored locally
}

TEST(GetInput, KeysFromBothSidesAndWhatIsIgnored) {
  struct Case {
    const char* name;
    std::string remote;
    std::string local;
    std::string result;
  } cases[] = {
      {"local keyboard", "", "ab\r", "ab"},
      {"codes 128-255 and NUL ignored", std::string("a\x80\xff\0b\r", 6), "", "ab"},
      {"cursor key from the caller: ESC dropped, rest is text", "\x1b[A\r", "", "[A"},
      {"delete is printable", "x\x7f\r", "", "x\x7f"},
      {"backspace on empty input", "\b\bz\r", "", "z"},
      {"backspace edits", "abc\b\bd\r", "", "ad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.line.Type(c.remote);
    t.keys.Type(c.local);
    ReadLine(t);
    EXPECT_EQ(t.door.InputText, c.result);
  }
}

TEST(GetInput, BothSidesTypingAtDifferentMoments) {
  TestDoor t;
  t.line.Type("ab", 1000);
  t.keys.Type("cd", 2500);
  t.line.Type("e\r", 4000);
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, "abcde");
}

TEST(GetInput, MaxLengthRefusesWithABell) {
  TestDoor t;
  t.line.Type("abcd\r");
  ReadLine(t, 3);
  EXPECT_EQ(t.door.InputText, "abc");
  EXPECT_NE(t.line.sent().find('\a'), std::string::npos);
}

TEST(GetInput, HotKeyEndsAfterMaxLengthKeys) {
  TestDoor t;
  t.line.Type("xy");
  t.door.SuppressNewLine = 1;
  ReadLine(t, 1, 0, true);
  EXPECT_EQ(t.door.InputText, "x");
  EXPECT_EQ(t.line.sent().find("\r\n"), std::string::npos);
  EXPECT_EQ(t.door.SuppressNewLine, 0);
  ReadLine(t, 1, 0, true);  // without SuppressNewLine a line end follows the key
  EXPECT_EQ(t.door.InputText, "y");
  EXPECT_EQ(t.line.sent().substr(t.line.sent().size() - 2), "\r\n");
}

TEST(GetInput, TimeOutGivesMinusOneWithoutLineEndAndNeverSpins) {
  TestDoor t;
  const int64_t start = t.clock.MonotonicMillis();
  ReadLine(t, 0, 10);
  EXPECT_EQ(t.door.InputText, "-1");
  EXPECT_EQ(t.line.sent().find("\r\n"), std::string::npos);
  const int64_t waited = t.clock.MonotonicMillis() - start;
  EXPECT_GT(waited, 10000);
  EXPECT_LE(waited, 12000);
  // One sleep per second of waiting, not a busy loop.
  EXPECT_LE(t.clock.wait_calls(), 13);
}

TEST(GetInput, WrapKeepsTheBlankAndReturnsTheWholeText) {
  TestDoor t;
  std::string words;
  while (words.size() < 150) words += "lorem ipsum ";
  words.resize(150);
  t.line.Type(words + "\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, words);
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  // Each screen line ends at a word boundary; the next starts with the cut word.
  EXPECT_EQ(vt.RowText(5).substr(0, 12), "lorem ipsum ");
  EXPECT_EQ(vt.Char(6, 1), words[words.rfind(' ', 79) + 1]);
  EXPECT_EQ(t.door.CurRow, 7);  // two screen lines, then the line end
}

TEST(GetInput, BackspaceAtStartOfSecondLineTakesTheFirstLineBack) {
  TestDoor t;
  std::string first(70, 'a');
  first += " bbbbbbbbb";   // 80 characters: wraps after the blank at column 71
  t.line.Type(first);
  t.line.Type("\b\b\b\b\b\b\b\b\b");  // erases "bbbbbbbbb"
  t.line.Type("\b");                   // back into the first line: erases its blank
  t.line.Type("X\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, std::string(70, 'a') + "X");
}

TEST(GetInput, EscDuringChatEndsInputAtOnce) {
  TestDoor t;
  t.door.ChatActive = 1;
  t.keys.Type("ab");
  t.keys.Press("\x1b");
  t.door.GetInput({.echo_fg = 10, .hot_key = true, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(t.door.InputText, "\x1b");
  TestDoor caller;  // an ESC from the caller is only ignored
  caller.door.ChatActive = 1;
  caller.line.Type("\x1b\r");
  caller.door.GetInput({.echo_fg = 10, .hot_key = true, .prompt_fg = 15, .echo = true});
  EXPECT_EQ(caller.door.InputText, "");
}

TEST(GetInput, FossilDropsAsterisks) {
  TestDoor t;
  t.door.UseFossil = 1;
  t.line.Type("a*b\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, "ab");
}

TEST(GetInput, LocalModeReadsOnlyTheKeyboardAndSendsNothing) {
  TestDoor t(CallerKind::kLocal);
  t.line.Type("zz\r");
  t.keys.Type("ok\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText, "ok");
  EXPECT_EQ(t.line.sent(), "");
}

TEST(GetInput, OverlongInputNeverLeavesTheScreen) {
  TestDoor t;
  t.line.Type(std::string(3000, 'x') + " " + std::string(2000, 'y') + "\r");
  ReadLine(t);
  EXPECT_EQ(t.door.InputText.size(), 5001u);
  EXPECT_GE(t.door.CurRow, 1);
  EXPECT_LE(t.door.CurRow, 23);
  EXPECT_LE(t.door.CurCol, 80);
}

TEST(PressEnter, AnsiPromptOnRow23AndCursorRestored) {
  TestDoor t;
  t.door.CurRow = 10;
  t.door.CurCol = 7;
  t.line.Type("junk\r");
  t.door.PressEnter();
  EXPECT_EQ(t.door.CurRow, 10);
  EXPECT_EQ(t.door.CurCol, 7);
  const std::string& sent = t.line.sent();
  EXPECT_NE(sent.find("\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER"),
            std::string::npos);
  EXPECT_EQ(sent.find("junk"), std::string::npos);  // typed keys are not echoed
  testing_support::VirtualTerminal vt;
  vt.Feed(sent);
  EXPECT_FALSE(vt.Contains("Press"));  // the prompt row is cleared again
}

TEST(PressEnter, PlainCallerGetsBlanksAndText) {
  TestDoor t(CallerKind::kPlain);
  t.door.CurRow = 5;
  t.line.Type("\r");
  t.door.PressEnter();
  EXPECT_EQ(t.line.sent(), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
}

TEST(PressEnterOrExit, LeavesTheKeyInInputText) {
  TestDoor t(CallerKind::kPlain);
  t.door.CurRow = 5;
  t.line.Type("E");
  t.door.PressEnterOrExit();
  EXPECT_EQ(t.door.InputText, "E");
  EXPECT_EQ(t.line.sent(),
            "\r\n" + std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n");
}

TEST(DetectAnsi, OnlySwitchesAnsiOn) {
  TestDoor answers(CallerKind::kPlain);
  answers.line.Type("\x1b[1;1R", 500);
  answers.door.DetectAnsi();
  EXPECT_EQ(answers.info().AnsiTerminal, -1);
  EXPECT_EQ(answers.line.sent(), "\x1b[6n");

  TestDoor silent(CallerKind::kPlain);
  silent.door.DetectAnsi();
  EXPECT_EQ(silent.info().AnsiTerminal, 0);
  EXPECT_EQ(silent.line.sent(), "\x1b[6n\x1b[6n");  // two attempts, about 4 seconds
  EXPECT_EQ(silent.clock.MonotonicMillis(), 4000);

  TestDoor ansi(CallerKind::kAnsiColor);  // the drop file said ANSI: it stays ANSI
  ansi.door.DetectAnsi();
  EXPECT_EQ(ansi.info().AnsiTerminal, -1);
}

TEST(DetectAnsi, EndsAsSoonAsTheReplyIsInAndTakesAllOfIt) {
  TestDoor t(CallerKind::kPlain);
  t.line.Type("\x1b[", 120);
  t.line.Type("12;40R", 150);  // the rest of the report in a later read
  t.door.DetectAnsi();
  EXPECT_EQ(t.info().AnsiTerminal, -1);
  EXPECT_EQ(t.clock.MonotonicMillis(), 150);  // not the 2 seconds of a silent terminal
  EXPECT_FALSE(t.line.DataWaiting());         // none of the report is left as keys
  EXPECT_EQ(t.line.sent(), "\x1b[6n");
}

TEST(DecodeKey, LittleEndianOfTheFirstTwoCharacters) {
  TestDoor t;
  t.door.DecodeKey("A");
  EXPECT_EQ(t.door.KeyCode, 65);
  t.door.DecodeKey(std::string("\0\x3b", 2));
  EXPECT_EQ(t.door.KeyCode, 0x3B00);
  t.door.DecodeKey("");
  EXPECT_EQ(t.door.KeyCode, 0);
}

}  // namespace
}  // namespace hatchway
