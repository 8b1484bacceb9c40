#ifndef TESTING_VIRTUAL_TERMINAL_H_
#define TESTING_VIRTUAL_TERMINAL_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_support {

// The caller's terminal in tests: an independent 80 x 25 ANSI terminal emulator (libvterm)
// that is fed the bytes the door sends and then read back cell by cell, in the door's own
// terms: CP437 characters and PC colours.
//
// The door speaks CP437. libvterm runs in UTF-8 mode and every byte 80h-FFh is translated from
// CP437 to UTF-8 before it is fed (bytes below 80h, escape sequences and controls included,
// go through as they are), so line-drawing and block characters read back as their codes.
//
// It is a VT-style terminal, not ANSI.SYS, and differs from the door's local screen where BBS
// callers' terminals differ too: ESC[2J does not home the cursor, ESC[s / ESC[u are ignored,
// a bare LF keeps the column (as on the local screen), and after a glyph in column 80 the
// wrap waits for the next glyph (the cursor reads column 80 meanwhile).
//
// Rows and columns are 1-based.
class VirtualTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VirtualTerminal();
  // A terminal of another size (the sysop's window): rows and columns as given.
  VirtualTerminal(int rows, int cols);
  ~VirtualTerminal();
  // Changes the size as a resized window does (the content stays where it is).
  void Resize(int rows, int cols);
  int rows() const { return rows_; }
  // Makes ESC[?1049h / ESC[?1049l switch to an alternate screen and back, as xterm does
  // (off by default: the door's own console output is then read as one screen).
  void EnableAlternateScreen();
  int cols() const { return cols_; }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes);
  // Feeds bytes that are UTF-8 already (the sysop's console, a UTF-8 caller), untranslated.
  void FeedUtf8(std::string_view bytes);

  // The CP437 code shown in a cell: a blank for an empty cell, '?' for a character CP437 lacks.
  uint8_t Char(int row, int col) const;
  // The 80 characters of a row as CP437 bytes.
  std::string RowText(int row) const;
  // Foreground as a PC colour 0-15 (bold with one of the 8 basic colours shows the bright one),
  // background 0-7, blink; a cell in reverse video reports its colours swapped.
  int Fg(int row, int col) const;
  int Bg(int row, int col) const;
  bool Blink(int row, int col) const;
  // The three packed as a PC attribute byte: Fg | Bg << 4 | blink << 7.
  uint8_t Attribute(int row, int col) const;

  int CursorRow() const;
  int CursorCol() const;

  // True when `text` (CP437 bytes) appears within one row.
  bool Contains(std::string_view text) const;
  // The screen as text for failure messages: 25 rows joined by '\n', trailing blanks trimmed,
  // characters shown as UTF-8.
  std::string Dump() const;
  // What the terminal answered (cursor position reports to ESC[6n, ...) since the last call.
  std::string TakeReplies();

  // The screen as an 80 x 25 .BIN picture (4000 bytes: character, attribute per cell), as
  // `ansilove -t bin -c 80` renders it.
  void SaveBin(const std::filesystem::path& path) const;

 private:
  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace testing_support

#endif  // TESTING_VIRTUAL_TERMINAL_H_
