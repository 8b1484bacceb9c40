/*
 * Tests the key decoder, the layout arithmetic, and LocalTerminal itself on a pseudo-terminal and
 * on plain pipes. The decoder tests feed byte strings to DecodeTerminalKeys and check both the
 * keys and what is left in `pending`. The pty tests run LocalTerminal on the slave side, collect
 * what it writes from the master side through Capture, replay those bytes into a VirtualTerminal
 * and compare it cell by cell with the AnsiScreen. The layout tests check each field of
 * ArrangeLocalScreen's result and that ScreenRow and TerminalRow undo each other.
 */
#include "platform/local_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/escape.h"
#include "testing/virtual_terminal.h"

namespace platform {
namespace {

using testing_support::Esc;

using Keys = std::vector<std::string>;

// Each case is decoded without flush, so each must be complete on its own; `pending` ending empty
// shows that sequences making no key are still consumed whole.
TEST(DecodeTerminalKeysTest, EveryKnownKey) {
  struct Case {
    std::string bytes;
    Keys keys;
  };
  // "\n\r" is two Enters because only CR followed by LF merges into one. ESC ESC [A gives Esc then
  // Up because an ESC followed by anything other than x, n, O or [ is a key by itself. In "\xC3"
  // "A" the second byte is no continuation byte, so only the lead byte is dropped and A is read
  // anew.
  const Case cases[] = {
      {"a", {"a"}},
      {"Z9 ~", {"Z", "9", " ", "~"}},
      {"\x03\t\x1a", {"\x03", "\t", "\x1a"}},
      // Cursor keys, normal and application mode.
      {Esc("[A"), {keys::kUp}},
      {Esc("[B"), {keys::kDown}},
      {Esc("[C"), {keys::kRight}},
      {Esc("[D"), {keys::kLeft}},
      {Esc("OA"), {keys::kUp}},
      {Esc("OB"), {keys::kDown}},
      {Esc("OC"), {keys::kRight}},
      {Esc("OD"), {keys::kLeft}},
      {Esc("[1;5A"), {keys::kUp}},  // with a modifier
      // Home in its forms.
      {Esc("[H"), {keys::kHome}},
      {Esc("OH"), {keys::kHome}},
      {Esc("[1~"), {keys::kHome}},
      {Esc("[7~"), {keys::kHome}},
      // F1-F4 xterm.
      {Esc("OP"), {keys::F(1)}},
      {Esc("OQ"), {keys::F(2)}},
      {Esc("OR"), {keys::F(3)}},
      {Esc("OS"), {keys::F(4)}},
      // F1-F5 linux console.
      {Esc("[[A"), {keys::F(1)}},
      {Esc("[[B"), {keys::F(2)}},
      {Esc("[[C"), {keys::F(3)}},
      {Esc("[[D"), {keys::F(4)}},
      {Esc("[[E"), {keys::F(5)}},
      // F1-F10 VT220 / PuTTY.
      {Esc("[11~"), {keys::F(1)}},
      {Esc("[12~"), {keys::F(2)}},
      {Esc("[13~"), {keys::F(3)}},
      {Esc("[14~"), {keys::F(4)}},
      {Esc("[15~"), {keys::F(5)}},
      {Esc("[17~"), {keys::F(6)}},
      {Esc("[18~"), {keys::F(7)}},
      {Esc("[19~"), {keys::F(8)}},
      {Esc("[20~"), {keys::F(9)}},
      {Esc("[21~"), {keys::F(10)}},
      // Editing keys.
      {Esc("[2~"), {std::string("\0\x52", 2)}},
      {Esc("[3~"), {std::string("\0\x53", 2)}},
      {Esc("[4~"), {std::string("\0\x4F", 2)}},
      {Esc("[5~"), {std::string("\0\x49", 2)}},
      {Esc("[6~"), {std::string("\0\x51", 2)}},
      // Meta keys.
      {Esc("x"), {keys::kAltX}},
      {Esc("X"), {keys::kAltX}},
      {Esc("n"), {keys::kAltN}},
      {Esc("N"), {keys::kAltN}},
      // Erase and Enter.
      {"\x7f", {"\b"}},
      {"\b", {"\b"}},
      {"\n", {"\r"}},
      {"\r", {"\r"}},
      {"\r\n", {"\r"}},
      {"\n\r", {"\r", "\r"}},
      // ESC before something that is no sequence: Esc, then the key.
      {Esc("q"), {"\x1b", "q"}},
      {Esc("\x1b[A"), {"\x1b", keys::kUp}},
      // Sequences that make no key are swallowed whole.
      {Esc("[99~"), {}},
      {Esc("[Z"), {}},
      {Esc("OZ"), {}},
      {Esc("[[Z") + "k", {"k"}},
      // Mixed.
      {"ab" + Esc("[A") + "cd" + Esc("OP") + "\r", {"a", "b", keys::kUp, "c", "d", keys::F(1),
                                                    "\r"}},
      // UTF-8 from the terminal becomes CP437.
      {"\xC3\xA9", {"\x82"}},          // e acute
      {"\xE2\x96\x88", {"\xDB"}},      // full block
      {"\xE2\x82\xAC!", {"!"}},        // euro sign: no CP437 code
      {"\xC3" "A", {"A"}},             // broken sequence
      {"\xFF" "A", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string pending = c.bytes;
    // Comparing whole vectors also catches stray empty keys, which DecodeTerminalKeys must never
    // return.
    EXPECT_EQ(DecodeTerminalKeys(pending, false), c.keys);
    EXPECT_EQ(pending, "");
  }
}

// Traced: DecodeOne scans parameter bytes from index 2 and returns at index 24, so ESC [ and 22
// ones (24 bytes) go; the other 78 ones, then A and k, are plain keys.
TEST(DecodeTerminalKeysTest, OverlongSequenceIsCutAfter24Bytes) {
  // ESC [ and 22 digits are dropped; what follows is typed text again.
  std::string pending = Esc("[") + std::string(100, '1') + "Ak";
  Keys expected(78, "1");
  expected.push_back("A");
  expected.push_back("k");
  EXPECT_EQ(DecodeTerminalKeys(pending, false), expected);
  EXPECT_EQ(pending, "");
}

// With flush the leading ESC becomes a key and decoding restarts at the next byte, so "[" and "1"
// turn into keys of their own; a cut-off UTF-8 character is dropped whole and makes no key.
TEST(DecodeTerminalKeysTest, IncompleteSequencesWaitUnlessFlushed) {
  struct Case {
    std::string bytes;
    Keys keys_before;  // decoded at once
    std::string kept;  // left pending
    Keys flushed;      // what a flush makes of the rest
  };
  const Case cases[] = {
      {"\x1b", {}, "\x1b", {"\x1b"}},
      {"a\x1b", {"a"}, "\x1b", {"\x1b"}},
      {Esc("["), {}, Esc("["), {"\x1b", "["}},
      {Esc("[1"), {}, Esc("[1"), {"\x1b", "[", "1"}},
      {Esc("[["), {}, Esc("[["), {"\x1b", "[", "["}},
      {Esc("O"), {}, Esc("O"), {"\x1b", "O"}},
      {"\xE2\x96", {}, "\xE2\x96", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string pending = c.bytes;
    EXPECT_EQ(DecodeTerminalKeys(pending, false), c.keys_before);
    EXPECT_EQ(pending, c.kept);
    EXPECT_EQ(DecodeTerminalKeys(pending, true), c.flushed);
    EXPECT_EQ(pending, "");
  }
}

// Cuts at every byte, including 0 and the full length; the first call must keep any incomplete
// tail (ESC alone, ESC [1, half a UTF-8 character) so that the second call, on the joined rest,
// yields exactly the same keys.
TEST(DecodeTerminalKeysTest, SplitSequencesJoinUp) {
  const std::string whole = Esc("[15~") + Esc("OA") + Esc("[[C") + Esc("x") + "\xE2\x96\x88";
  const Keys expected = {keys::F(5), keys::kUp, keys::F(3), keys::kAltX, "\xDB"};
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string pending = whole.substr(0, cut);
    Keys keys = DecodeTerminalKeys(pending, false);
    pending += whole.substr(cut);
    Keys rest = DecodeTerminalKeys(pending, false);
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(pending, "");
  }
}

// A LocalTerminal on the slave side of a pseudo-terminal; the test reads the master side.
class LocalTerminalPtyTest : public ::testing::Test {
 protected:
  // `original_` is read before any LocalTerminal switches the slave to raw mode, so tests can
  // check that the settings are restored exactly.
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // Runs `action` (which writes to the slave) while this thread drains the master, and returns
  // what `action` wrote. A marker written after it tells where the output ends.
  std::string Capture(const std::function<void()>& action) {
    // The OSC marker goes out after `action` on the same descriptor, so everything before it in
    // the stream is what `action` wrote.
    const std::string marker = "\x1b]0;end-of-capture\x07";
    // The master is drained while the writer runs: a pty buffer is finite, and WriteToTerminal
    // gives up on a terminal that takes nothing for a second, so reading afterwards could lose
    // output.
    std::thread writer([&] {
      action();
      ssize_t n = write(slave_, marker.data(), marker.size());
      (void)n;
    });
    std::string out;
    // The ten-second deadline keeps a missing marker from hanging the test; the output is then
    // returned whole and the missing marker is reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find(marker) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    writer.join();
    size_t at = out.find(marker);
    EXPECT_NE(at, std::string::npos) << "no end marker";
    return at == std::string::npos ? out : out.substr(0, at);
  }

  // Keys typed on the master side, read back through ReadKey.
  Keys Type(LocalTerminal& lt, const std::string& bytes, size_t count) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    Keys keys;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::string key = lt.ReadKey();
      if (key.empty()) {
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      keys.push_back(key);
    }
    return keys;
  }

  // Only the first five differing cells are reported, each with a dump of the terminal, so a
  // screen that is wrong everywhere does not flood the log. The cursor is compared as well.
  void ExpectSameScreen(const AnsiScreen& screen, const testing_support::VirtualTerminal& vt) {
    int differences = 0;
    for (int row = 1; row <= AnsiScreen::kRows; ++row) {
      for (int col = 1; col <= AnsiScreen::kCols; ++col) {
        AnsiScreen::Cell cell = screen.At(row, col);
        if ((cell.ch != vt.Char(row, col) || cell.attr != vt.Attribute(row, col)) &&
            ++differences <= 5) {
          ADD_FAILURE() << "cell " << row << "," << col << ": screen " << int{cell.ch} << "/"
                        << int{cell.attr} << ", terminal " << int{vt.Char(row, col)} << "/"
                        << int{vt.Attribute(row, col)} << "\n" << vt.Dump();
        }
      }
    }
    EXPECT_EQ(vt.CursorRow(), screen.Row());
    EXPECT_EQ(vt.CursorCol(), screen.Col());
  }

  // Covers bright, blink and background colours, box-drawing and control-range CP437 glyphs, and
  // both status rows, positioned directly with full-width row 24, and ends with the cursor at row
  // 7, column 9.
  static void Paint(AnsiScreen& screen) {
    screen.SetWindow(1, 23);
    screen.Write(Esc("[1;33;44m") + Esc("[2J") + Esc("[3;5H") + "\xC9\xCD\xCD\xBB Jackpot" +
                 Esc("[0;31;40m") + Esc("[5;1H") + "\x01\x02\x03\x1e\x7f \x9b\xe1" +
                 Esc("[5;37;41m") + Esc("[23;75H") + "blink" + Esc("[0;36;40m") +
                 Esc("[24;1H") + std::string(80, '\xB1') + Esc("[1;37;40m") + Esc("[25;70H") +
                 "0123456789" + Esc("[7;9H"));
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

// Compares the four flag words and VMIN/VTIME only, which are what MakeRaw and the restore change.
bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// 1;33;44 is bright yellow on blue, PC colours 14 and 1; Sgr sends bright as bold and the virtual
// terminal maps it back.
TEST_F(LocalTerminalPtyTest, RefreshShowsTheScreenOnTheTerminal) {
  AnsiScreen screen;
  Paint(screen);
  testing_support::VirtualTerminal vt;
  LocalTerminal lt(slave_, slave_, screen);
  vt.FeedUtf8(Capture([&] { lt.Refresh(); }));
  ExpectSameScreen(screen, vt);
  EXPECT_EQ(vt.Fg(3, 5), 14);
  EXPECT_EQ(vt.Bg(3, 5), 1);
  EXPECT_TRUE(vt.Blink(23, 75));
}

TEST_F(LocalTerminalPtyTest, OnlyChangesAreRedrawn) {
  AnsiScreen screen;
  Paint(screen);
  LocalTerminal lt(slave_, slave_, screen);
  Capture([&] { lt.Refresh(); });

  // The screen's generation is unchanged since the first draw, so Refresh returns before building
  // any output.
  EXPECT_EQ(Capture([&] { lt.Refresh(); }), "");  // nothing changed

  screen.PutCell(5, 10, 'Z', 0x1E);
  screen.PutCell(5, 11, 0xDB, 0x1E);
  screen.PutCell(9, 80, 'q', 0x8C);
  screen.PutCell(10, 1, 'r', 0x8C);
  // Traced: 5,10 and 5,11 are adjacent and share attribute 0x1E, so one move and one SGR serve
  // both, with 0xDB sent as UTF-8 E2 96 88. Column 80 is the edge, which forgets the cursor
  // position, so 10,1 gets its own move. Attribute 0x8C (blink 0x80, bright 0x08, red on black) is
  // sent once. The cursor then goes back to 7,9 because something was drawn.
  EXPECT_EQ(Capture([&] { lt.Refresh(); }),
            Esc("[5;10H") + Esc("[0;1;33;44m") + "Z\xE2\x96\x88" + Esc("[9;80H") +
                Esc("[0;1;5;31;40m") + "q" + Esc("[10;1H") + "r" + Esc("[7;9H"));

  screen.SetCursor(2, 3);
  // Only the cursor moved: no cells differ, and the single move is sent because the cursor
  // position changed.
  EXPECT_EQ(Capture([&] { lt.Refresh(); }), Esc("[2;3H"));
}

// Scrolling changes many cells at once; comparing after the second Refresh checks that the
// cell-by-cell diff leaves the terminal matching the screen.
TEST_F(LocalTerminalPtyTest, ChangesAfterTheFirstDrawKeepBothScreensAlike) {
  AnsiScreen screen;
  Paint(screen);
  testing_support::VirtualTerminal vt;
  LocalTerminal lt(slave_, slave_, screen);
  vt.FeedUtf8(Capture([&] { lt.Refresh(); }));
  screen.Write(Esc("[10;1H") + Esc("[0;32;40m") + "line\r\n" + Esc("[1;31;46m") + "more" +
               Esc("[0K") + Esc("[23;1H") + "\r\n\r\n");  // scrolls the window twice
  vt.FeedUtf8(Capture([&] { lt.Refresh(); }));
  ExpectSameScreen(screen, vt);
}

TEST_F(LocalTerminalPtyTest, KeysTypedOnTheTerminalComeOutDecoded) {
  AnsiScreen screen;
  LocalTerminal lt(slave_, slave_, screen);
  // All bytes arrive together, so one read decodes several keys; the queue hands them out one per
  // ReadKey, in order.
  Keys keys = Type(lt, Esc("[A") + Esc("OP") + Esc("[[E") + Esc("[21~") + "x\x7f\r" + Esc("x"),
                   8);
  EXPECT_EQ(keys, (Keys{keys::kUp, keys::F(1), keys::F(5), keys::F(10), "x", "\b", "\r",
                        keys::kAltX}));
  // The queue and `pending` are empty now, so ReadKey returns "" right away.
  EXPECT_EQ(lt.ReadKey(), "");
}

TEST_F(LocalTerminalPtyTest, ALoneEscIsTheEscKey) {
  AnsiScreen screen;
  LocalTerminal lt(slave_, slave_, screen);
  // The ESC stays pending after the first decode; ReadKey waits kEscapeWaitMs for more bytes, gets
  // none, and the flushed decode turns it into the Esc key.
  EXPECT_EQ(Type(lt, "\x1b", 1), Keys{"\x1b"});
}

TEST_F(LocalTerminalPtyTest, RawWhileRunningRestoredOnSuspendAndDestruction) {
  AnsiScreen screen;
  termios now{};
  {
    LocalTerminal lt(slave_, slave_, screen);
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    // cfmakeraw clears these bits: no line editing, no echo, no signal keys, no CR-to-LF
    // translation and no XON/XOFF flow control.
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);

    lt.Suspend();
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_TRUE(SameTermios(now, original_));

    lt.Resume();
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    // Resume applies MakeRaw to the saved settings again, so raw mode comes back.
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
  }
  // The destructor runs at the end of the block above and puts back the settings that were saved
  // at construction.
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_TRUE(SameTermios(now, original_));
}

TEST_F(LocalTerminalPtyTest, SuspendClearsAndResumeRedrawsEverything) {
  AnsiScreen screen;
  Paint(screen);
  testing_support::VirtualTerminal vt;
  LocalTerminal lt(slave_, slave_, screen);
  vt.FeedUtf8(Capture([&] { lt.Refresh(); }));
  vt.FeedUtf8(Capture([&] { lt.Suspend(); }));
  EXPECT_FALSE(vt.Contains("Jackpot"));
  // Suspend resets attributes before clearing, so the cleared cells have the default grey on
  // black, 0x07.
  EXPECT_EQ(vt.Attribute(3, 9), 0x07);
  vt.Feed("shell output\r\n");  // the sysop's shell scribbles on the screen
  screen.PutCell(1, 1, 'S', 0x4F);  // and the door changes the screen meanwhile
  // A suspended Refresh returns at once, before taking a resize or diffing cells.
  EXPECT_EQ(Capture([&] { lt.Refresh(); }), "");  // nothing is drawn while suspended
  // Resume marks the screen not drawn, so the Refresh inside it clears the terminal and overwrites
  // the shell's text along with the door's new cell.
  vt.FeedUtf8(Capture([&] { lt.Resume(); }));
  ExpectSameScreen(screen, vt);
}

TEST(LocalTerminalTest, WorksOnDescriptorsThatAreNoTerminal) {
  int keys_pipe[2];
  int screen_pipe[2];
  ASSERT_EQ(pipe(keys_pipe), 0);
  ASSERT_EQ(pipe(screen_pipe), 0);
  AnsiScreen screen;
  screen.Write("hello");
  {
    // Neither descriptor is a tty, so no termios is saved, no resize signal is installed and the
    // size stays unknown, which lays the screen out as 80 x 25.
    LocalTerminal lt(keys_pipe[0], screen_pipe[1], screen);
    EXPECT_EQ(lt.ReadKey(), "");
    lt.Refresh();
    ASSERT_EQ(write(keys_pipe[1], "k", 1), 1);
    EXPECT_EQ(lt.ReadKey(), "k");
  }
  close(screen_pipe[1]);
  std::string out;
  char buf[4096];
  // The writer is closed after the terminal is destroyed, so this read ends at end of file with
  // everything written, including what the destructor wrote.
  for (ssize_t n; (n = read(screen_pipe[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  testing_support::VirtualTerminal vt;
  vt.FeedUtf8(out);
  EXPECT_EQ(vt.RowText(1).substr(0, 6), "hello ");
  for (int fd : {keys_pipe[0], keys_pipe[1], screen_pipe[0]}) close(fd);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Where the 80 x 25 screen goes on terminals of every size, bad sizes included.
TEST(ArrangeLocalScreenTest, EveryTerminalSize) {
  // `expected` holds, in order, rows, cols, first_row, area_rows and status_rows.
  struct Case {
    const char* name;
    int rows, cols, cursor_row, previous_first;
    LocalLayout expected;
  };
  // Traced for 80x10 with the cursor on row 16: two status rows leave eight area rows; the highest
  // first row is 23-8+1 = 16; the previous first row 1 is kept, but 16 is past 1+7, so the first
  // row becomes 16-8+1 = 9. With the cursor on row 24 the window is not moved, so first row 5
  // stays. On 24 rows the previous first row is ignored.
  const Case cases[] = {
      {"80x25", 25, 80, 10, 1, {25, 80, 1, 23, 2}},
      {"100x40: top left", 40, 100, 23, 1, {40, 100, 1, 23, 2}},
      {"0x0: not known, 80x25", 0, 0, 5, 1, {25, 80, 1, 23, 2}},
      {"negative", -3, 80, 5, 1, {25, 80, 1, 23, 2}},
      {"huge", 70000, 70000, 5, 1, {1000, 1000, 1, 23, 2}},
      {"80x24: every caller row, status row 24", 24, 80, 5, 1, {24, 80, 1, 23, 1}},
      {"80x24, cursor on row 23: nothing scrolls", 24, 80, 23, 1, {24, 80, 1, 23, 1}},
      {"80x24 after a smaller size: from row 1", 24, 80, 10, 2, {24, 80, 1, 23, 1}},
      {"80x23, cursor high", 23, 80, 5, 1, {23, 80, 1, 21, 2}},
      {"80x23, cursor on row 23", 23, 80, 23, 1, {23, 80, 3, 21, 2}},
      {"80x23, back up: the window stays", 23, 80, 10, 3, {23, 80, 3, 21, 2}},
      {"80x23, cursor on row 1", 23, 80, 1, 3, {23, 80, 1, 21, 2}},
      {"80x10, cursor on row 16", 10, 80, 16, 1, {10, 80, 9, 8, 2}},
      {"80x10, cursor on the status rows", 10, 80, 24, 5, {10, 80, 5, 8, 2}},
      {"2 rows: only the status rows", 2, 80, 5, 1, {2, 80, 1, 0, 2}},
      {"1 row: row 24 only", 1, 40, 5, 1, {1, 40, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LocalLayout l = ArrangeLocalScreen(c.rows, c.cols, c.cursor_row, c.previous_first);
    EXPECT_EQ(l.rows, c.expected.rows);
    EXPECT_EQ(l.cols, c.expected.cols);
    EXPECT_EQ(l.first_row, c.expected.first_row);
    EXPECT_EQ(l.area_rows, c.expected.area_rows);
    EXPECT_EQ(l.status_rows, c.expected.status_rows);
    // Every terminal row shows at most one screen row and back again.
    for (int t = 1; t <= std::min(l.rows, 25); ++t) {
      // Terminal rows past the area and the status rows show nothing and return 0; these are
      // skipped.
      const int row = l.ScreenRow(t);
      if (row != 0) {
        EXPECT_EQ(l.TerminalRow(row), t);
      }
    }
  }
  // The status rows sit on the last two rows of a small terminal.
  const LocalLayout small = ArrangeLocalScreen(23, 80, 5, 1);
  // On 23 rows the area has 21 rows, so status row 24 lands at 21+1 = 22 and row 25 at 23. Screen
  // row 22 is past 1+21-1, so it is not shown.
  EXPECT_EQ(small.TerminalRow(24), 22);
  EXPECT_EQ(small.TerminalRow(25), 23);
  EXPECT_EQ(small.TerminalRow(22), 0);
  // On 24 rows the caller's rows keep their places and status row 24 follows; row 25 is not
  // shown.
  const LocalLayout usual = ArrangeLocalScreen(24, 80, 23, 1);
  EXPECT_EQ(usual.TerminalRow(1), 1);
  EXPECT_EQ(usual.TerminalRow(23), 23);
  EXPECT_EQ(usual.TerminalRow(24), 24);
  // Row 25 fails the status-row test (24 + 1 status row) and the full-size rule needs 25 terminal
  // rows, so TerminalRow returns 0.
  EXPECT_EQ(usual.TerminalRow(25), 0);
}

}  // namespace
}  // namespace platform
