#ifndef PLATFORM_LOCAL_TERMINAL_H_
#define PLATFORM_LOCAL_TERMINAL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_screen.h"
#include "platform/keyboard.h"

namespace platform {

// Turns the bytes a terminal sends for keys (xterm, linux console, VT100 and PuTTY forms) into
// the PC's keys: printable characters and control codes as one character; ESC[A Up, ESC[B
// Down, ESC[D Left, ESC[C Right, ESC[H / ESC[1~ / ESC OH Home, ESC OP..OS and ESC[11~..[21~ F1-F10,
// ESC x (meta) Alt-X, ESC n Alt-N, a lone ESC as ESC (27), DEL (127) and ^H as Backspace (8),
// LF and CR as Enter (13). Consumes what it decodes from `pending`; an incomplete sequence is
// left there unless `flush` is set (no more bytes came), when a lone ESC is a key of its own.
std::vector<std::string> DecodeTerminalKeys(std::string& pending, bool flush);

// Where the 80 x 25 screen goes on a terminal of another size.
//
//   25 rows or more: the screen at the top left, status rows 24-25 right under the caller's
//   rows 1-23, the rest of the terminal blank.
//   24 rows: the caller's rows 1-23 whole, status row 24 under them, row 25 not shown.
//   fewer rows: the two status rows on the terminal's last two rows (one: row 24 only), and
//   above them as many of the caller's rows as fit, a window of consecutive rows that keeps
//   the cursor in view: it stays where it was while the cursor is inside it and moves just
//   far enough when the cursor leaves it.
//   Columns past the terminal's width are not drawn; past column 80 the terminal is blank.
// A size of 0 (not known) counts as 80 x 25; sizes above 1000 count as 1000.
struct LocalLayout {
  int rows = 25;        // the terminal's size, as used
  int cols = 80;
  int first_row = 1;    // the caller's row on the terminal's first row
  int area_rows = 23;   // how many of the caller's rows 1-23 are shown
  int status_rows = 2;  // how many of rows 24-25 are shown, right under them
  bool operator==(const LocalLayout&) const = default;
  // The terminal row that shows screen row `row`, 0 when it is not shown.
  int TerminalRow(int row) const;
  int ScreenRow(int terminal_row) const;  // 0 when the terminal row shows nothing
};
LocalLayout ArrangeLocalScreen(int rows, int cols, int cursor_row, int previous_first_row);

// The door's own terminal (the sysop's console): keys read raw and decoded as above; the
// AnsiScreen drawn on it with CP437 shown as UTF-8 and PC colours as SGR colours. The terminal's
// settings are restored on destruction and around Suspend/Resume (the sysop's shell).
class LocalTerminal : public Keyboard {
 public:
  LocalTerminal(int in_fd, int out_fd, const AnsiScreen& screen);
  ~LocalTerminal() override;

  std::string ReadKey() override;
  // No descriptor to sleep on once the terminal has gone: a hung-up descriptor would wake
  // every wait at once.
  int WaitFd() const override;
  // Becomes readable when the terminal is resized (SIGWINCH).
  int WakeFd() const override;
  bool Closed() const override;

  // Redraws the cells and the cursor that changed since the last call; everything, arranged
  // anew, after the terminal was resized.
  void Refresh();
  // Redraws everything at the next Refresh.
  void Invalidate();
  const LocalLayout& layout() const;
  // Gives the terminal back (cooked mode, cursor visible, screen cleared) and takes it again,
  // redrawing everything.
  void Suspend();
  void Resume();

 private:
  void ReadSize();

  int in_fd_;
  int out_fd_;
  const AnsiScreen& screen_;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform

#endif  // PLATFORM_LOCAL_TERMINAL_H_
