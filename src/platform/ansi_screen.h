#ifndef PLATFORM_ANSI_SCREEN_H_
#define PLATFORM_ANSI_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The sysop's local 80 x 25 colour text screen: cells of a CP437 character and a PC attribute
// byte (bits 0-3 foreground, 4-6 background, 7 blink), a cursor, and the ANSI interpreter of a
// DOS console driver for what the door writes "through the console device".
//
// Write() understands what ANSI.SYS understands: ESC[r;cH and ESC[r;cf, ESC[nA/B/C/D,
// ESC[s / ESC[u, ESC[2J (clears the whole screen and homes the cursor), ESC[K / ESC[0K
// (erase to end of line), ESC[...m (0 reset, 1 bright, 5 blink, 7 reverse, 8 concealed,
// 30-37, 40-47), ESC[6n (ignored locally), CR, LF (the cursor stays in its column, as on
// ANSI.SYS; CR LF gives a new line), BS, BEL (ignored), TAB (next multiple of 8). Every other
// byte, 0-31 included, is a glyph. After column 80 the cursor wraps to the next line; a line
// end on the last row of the text window scrolls the window (rows top-bottom) up by one.
// Incomplete escape sequences are kept until the next Write.
//
// Details that follow ANSI.SYS rather than a VT100:
// - Missing and zero parameters are the same: ESC[0A moves one row, ESC[;5H is row 1 col 5.
//   Positions and moves stop at the screen's edges (the window does not limit them).
// - ESC[J erases the whole screen whatever its parameter; ESC[K always erases from the cursor
//   to the end of the line. Both fill with the current attribute.
// - SGR works on the attribute byte: 4 (underline) selects a blue foreground as it does on a
//   colour adapter, 7 makes the foreground black and the background white (keeping bright and
//   blink), 8 makes both black (keeping bright and blink). Unknown numbers are ignored.
// - ESC[?7l / ESC[=7l stop the wrap at column 80 (later glyphs overwrite the last column),
//   ESC[?7h turns it back on; other modes, key assignments (ESC["..."p) and reports are ignored.
// - An ESC not followed by "[" is dropped and the byte after it is shown; a sequence ending in
//   a byte that is no command shows that byte (a control byte acts as itself); an ESC inside
//   a sequence abandons it and starts a new one.
// - A TAB writes blanks up to the next tab stop (columns 9, 17, ...), as DOS expands it.
// - A line end on a row below the window moves down until row 25 and never scrolls.
// - New rows that scroll in are blanks in the current attribute.
class AnsiScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
  };
  using Cells = std::array<Cell, kRows * kCols>;

  AnsiScreen();

  void Write(std::string_view bytes);

  // Direct video access, as the BIOS gave it: no interpretation, cursor untouched.
  Cell At(int row, int col) const;  // 1-based; a blank in attribute 07h outside the screen
  void PutCell(int row, int col, uint8_t ch, uint8_t attr);  // ignored outside the screen

  // BIOS teletype output of one character at the cursor with the current attribute: BS moves
  // left without erasing, CR, LF and BEL act, anything else is drawn and the cursor advances.
  void Teletype(uint8_t ch);

  int Row() const { return row_; }
  int Col() const { return col_; }
  void SetCursor(int row, int col);  // clamped to the screen

  uint8_t Attribute() const { return attr_; }
  void SetAttribute(uint8_t attr) { attr_ = attr; }

  // Rows that scroll on a line end (1-23 while the status lines are shown, 1-25 otherwise).
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // Fills the whole screen with blanks in `attr` and homes the cursor.
  void Clear(uint8_t attr);

  const Cells& cells() const { return cells_; }
  void Restore(const Cells& cells) { cells_ = cells; ++generation_; }
  // Rises on every change of a cell or the cursor, so a drawer can tell when to redraw.
  uint64_t Generation() const { return generation_; }

  // Row `row` as text: its 80 characters, CP437 codes as they are (for tests and logs).
  std::string RowText(int row) const;

 private:
  enum class ParseState { kText, kEscape, kParams, kQuoted };
  static constexpr int kMaxParams = 16;

  void Feed(uint8_t b);
  void Command(uint8_t final_byte);
  void SelectGraphicRendition();
  void Control(uint8_t b);
  void Glyph(uint8_t ch, bool wrap);
  void LineFeed();
  void ScrollWindow();
  void EraseToEndOfLine();
  void MoveTo(int row, int col);
  Cell& CellAt(int row, int col) { return cells_[(row - 1) * kCols + (col - 1)]; }

  Cells cells_;
  int row_ = 1;
  int col_ = 1;
  int saved_row_ = 1;
  int saved_col_ = 1;
  uint8_t attr_ = 0x07;
  int top_ = 1;
  int bottom_ = kRows;
  bool wrap_ = true;
  // The escape sequence being read; it survives between Write calls.
  ParseState state_ = ParseState::kText;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  uint8_t quote_ = 0;
  int quoted_length_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_ANSI_SCREEN_H_
