/*
 * Emulates an ANSI.SYS-style text screen in memory. Bytes enter through Write into Feed, a state
 * machine that sends plain bytes to Control and Glyph and collects ESC [ parameters in params_ for
 * Command to carry out. The cursor, scroll window, attribute, wrap mode and saved position all
 * live in members, and each change bumps generation_ so a reader can tell that the screen changed.
 * Rows and columns count from 1, and cells are stored row by row.
 */
#include "platform/ansi_screen.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
// Parameters are capped so that a long run of digits cannot overflow.
constexpr int kMaxParamValue = 9999;
// A quoted key-assignment string longer than this is taken as garbage and dropped.
constexpr int kMaxQuotedLength = 256;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Each cell starts as a default Cell.
AnsiScreen::AnsiScreen() { cells_.fill(Cell{}); }

void AnsiScreen::Write(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c));
}

AnsiScreen::Cell AnsiScreen::At(int row, int col) const {
  // A position off the screen gives a default Cell instead of reading outside the array.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return Cell{};
  return cells_[(row - 1) * kCols + (col - 1)];
}

void AnsiScreen::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  CellAt(row, col) = Cell{ch, attr};
  ++generation_;
}

// Unlike Control, this always wraps whatever wrap_ says, and it has no tab case, so byte 9 is
// drawn as a glyph.
void AnsiScreen::Teletype(uint8_t ch) {
  switch (ch) {
    case 7:
      return;
    case 8:
      if (col_ > 1) MoveTo(row_, col_ - 1);
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      MoveTo(row_, 1);
      return;
    default:
      Glyph(ch, /*wrap=*/true);
  }
}

void AnsiScreen::SetCursor(int row, int col) {
  MoveTo(std::clamp(row, 1, kRows), std::clamp(col, 1, kCols));
}

void AnsiScreen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  // The bottom is never above the top: SetWindow(10, 5) gives a window of row 10 alone.
  bottom_ = std::clamp(bottom, top_, kRows);
}

void AnsiScreen::Clear(uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  row_ = 1;
  col_ = 1;
  ++generation_;
}

std::string AnsiScreen::RowText(int row) const {
  std::string text(kCols, ' ');
  if (row < 1 || row > kRows) return text;
  for (int col = 1; col <= kCols; ++col) {
    text[col - 1] = static_cast<char>(cells_[(row - 1) * kCols + (col - 1)].ch);
  }
  return text;
}

void AnsiScreen::Feed(uint8_t b) {
  switch (state_) {
    case ParseState::kText:
      if (b == kEsc) {
        state_ = ParseState::kEscape;
      } else {
        Control(b);
      }
      return;
    case ParseState::kEscape:
      if (b == '[') {
        state_ = ParseState::kParams;
        // param_count_ starts at 1, so a bare ESC[m carries one zero parameter, which resets the
        // attribute.
        params_.fill(0);
        param_count_ = 1;
      } else {
        // ANSI.SYS forgets the ESC and takes the byte as it is (another ESC starts anew).
        state_ = ParseState::kText;
        Feed(b);
      }
      return;
    case ParseState::kParams:
      if (b >= '0' && b <= '9') {
        int& p = params_[param_count_ - 1];
        // The digits "12345" build 1, 12, 123 and 1234, and the last step is capped at 9999.
        p = std::min(p * 10 + (b - '0'), kMaxParamValue);
      } else if (b == ';') {
        // Parameters past the last slot all land in the last one.
        if (param_count_ < kMaxParams) ++param_count_;
        // Once the last slot is in use, each further ';' zeroes it again, so only the last of the
        // extra values survives.
        params_[param_count_ - 1] = 0;
      } else if (b == kEsc) {
        state_ = ParseState::kEscape;  // a broken sequence gives way to the next one
      } else if (b == '=' || b == '?') {
        // Private-mode markers of ESC[=7h and ESC[?7h: no meaning of their own.
      } else if (b == '"' || b == '\'') {
        state_ = ParseState::kQuoted;
        quote_ = b;
        quoted_length_ = 0;
      } else {
        state_ = ParseState::kText;
        Command(b);
      }
      return;
    case ParseState::kQuoted:
      // The text of a key assignment: the keyboard is not ours to redefine.
      if (b == quote_) {
        state_ = ParseState::kParams;
      } else if (++quoted_length_ > kMaxQuotedLength) {
        // A string that runs too long is abandoned, and the bytes after it are then shown as
        // ordinary text.
        state_ = ParseState::kText;
      }
      return;
  }
}

void AnsiScreen::Command(uint8_t final_byte) {
  const int p0 = params_[0];
  // A missing or zero count means 1: ESC[A moves up one row, ESC[3A moves up three, and movement
  // stops at the screen edge.
  const int n = p0 == 0 ? 1 : p0;
  switch (final_byte) {
    case 'A':
      MoveTo(std::max(1, row_ - n), col_);
      break;
    case 'B':
      MoveTo(std::min(kRows, row_ + n), col_);
      break;
    case 'C':
      MoveTo(row_, std::min(kCols, col_ + n));
      break;
    case 'D':
      MoveTo(row_, std::max(1, col_ - n));
      break;
    case 'H':
    case 'f': {
      // ESC[5H gives row 5, column 1, and ESC[H gives row 1, column 1; SetCursor then clamps both.
      const int col = param_count_ >= 2 && params_[1] > 0 ? params_[1] : 1;
      SetCursor(n, col);
      break;
    }
    case 'J':
      // Every ESC[...J, whatever its parameter, clears the whole screen and homes the cursor.
      Clear(attr_);
      break;
    case 'K':
      EraseToEndOfLine();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      MoveTo(saved_row_, saved_col_);
      break;
    case 'h':
    case 'l':
      // Only mode 7 (line wrap) is honoured: 'h' turns wrapping on and 'l' turns it off.
      if (p0 == 7) wrap_ = final_byte == 'h';
      break;
    case 'n':  // device status report: the local console answers nobody
    case 'R':
    case 'p':  // key assignment
    case 'q':
      break;
    default:
      // An unknown final byte is drawn as a character.
      Control(final_byte);
  }
}

void AnsiScreen::SelectGraphicRendition() {
  for (int i = 0; i < param_count_; ++i) {
    const int p = params_[i];
    if (p == 0) {
      // The attribute byte holds the foreground in bits 0-2, bright in bit 3, the background in
      // bits 4-6 and blink in bit 7. ESC[1;31m turns 0x07 into 0x0F and then into 0x0C.
      attr_ = 0x07;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 4) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 0x01);
    } else if (p == 5) {
      attr_ |= 0x80;
    } else if (p == 7) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 0x70);
    } else if (p == 8) {
      // Only the bright and blink bits are kept, which leaves black on black.
      attr_ &= 0x88;
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiToPc[p - 40] << 4));
    }
  }
}

void AnsiScreen::Control(uint8_t b) {
  switch (b) {
    case 7:
      return;
    case 8:
      if (col_ > 1) MoveTo(row_, col_ - 1);
      return;
    case 9: {
      // A tab fills with blanks up to the next tab stop after a multiple of 8: from column 1 it
      // writes 8 blanks, and from column 6 it writes 3; either way the cursor lands on column 9.
      const int blanks = 8 - (col_ - 1) % 8;
      for (int i = 0; i < blanks; ++i) Glyph(' ', wrap_);
      return;
    }
    case 10:
      LineFeed();
      return;
    case 13:
      MoveTo(row_, 1);
      return;
    default:
      Glyph(b, wrap_);
  }
}

void AnsiScreen::Glyph(uint8_t ch, bool wrap) {
  CellAt(row_, col_) = Cell{ch, attr_};
  ++generation_;
  // At the last column with wrapping off, the cursor stays put, so the next glyph overwrites that
  // column.
  if (col_ < kCols) {
    ++col_;
  } else if (wrap) {
    col_ = 1;
    LineFeed();
  }
}

void AnsiScreen::LineFeed() {
  // Scrolling happens only at the window's bottom row. Below the window the cursor moves down
  // until row kRows and then stays there without scrolling.
  if (row_ == bottom_) {
    ScrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  }
  ++generation_;
}

void AnsiScreen::ScrollWindow() {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  // Rows top+1 through bottom each move up one row, and the window's bottom row is refilled with
  // blanks in the current attribute.
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Cell{' ', attr_});
  ++generation_;
}

void AnsiScreen::EraseToEndOfLine() {
  for (int col = col_; col <= kCols; ++col) CellAt(row_, col) = Cell{' ', attr_};
  ++generation_;
}

void AnsiScreen::MoveTo(int row, int col) {
  row_ = row;
  col_ = col;
  ++generation_;
}

}  // namespace platform
