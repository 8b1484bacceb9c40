/*
 * Wraps a libvterm terminal so that tests read it in CP437 codes and PC colours. Feed turns each
 * byte from 80h up into UTF-8 before libvterm parses it, and Char maps the cell characters back,
 * so fed codes read back as themselves. Every cell read goes through ReadCell, which checks
 * 1-based bounds against the current size, and then through ColoursOf, which maps SGR colour
 * indices to PC colours. RowText, Contains, Dump and SaveBin are built from Char and Attribute.
 */
#include "testing/virtual_terminal.h"

#include <vterm.h>

#include <fstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/path_resolver.h"

namespace testing_support {
namespace {

// SGR colour index (black, red, green, yellow, blue, magenta, cyan, white) to PC colour.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct CellColours {
  int fg;  // PC 0-15
  int bg;  // PC 0-7
  bool blink;
};

// Throws instead of letting libvterm read off the screen; the bounds are the current rows_ and
// cols_, so after Resize they follow the new size.
VTermScreenCell ReadCell(VTermScreen* screen, int row, int col, int rows, int cols) {
  VTermScreenCell cell{};
  if (row < 1 || row > rows || col < 1 || col > cols) {
    throw std::out_of_range("VirtualTerminal: cell " + std::to_string(row) + "," +
                            std::to_string(col) + " is off the screen");
  }
  vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
  return cell;
}

// An SGR index 0-15 (8-15 from the bright SGR forms), or -1 for the terminal's default.
int IndexOf(const VTermColor& colour) {
  // Only indexed colours map; an RGB colour gives -1, which ColoursOf treats as the default.
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

CellColours ColoursOf(const VTermScreenCell& cell) {
  int fg = IndexOf(cell.fg);
  int bg = IndexOf(cell.bg);
  // Default colours and indices above 15 (the 256-colour range) fall back to light grey on black.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || fg < 0 || fg > 15) fg = 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || bg < 0 || bg > 15) bg = 0;
  // The swap comes before brightness is decided, so bold on a reversed cell brightens the swapped
  // foreground.
  if (cell.attrs.reverse) std::swap(fg, bg);
  const bool bright = fg >= 8 || cell.attrs.bold;
  // ESC[1;33;44m gives fg kAnsiToPc[3] + 8 = 14 and bg kAnsiToPc[4] = 1; the background keeps only
  // its low three bits, so it stays in 0-7.
  return CellColours{kAnsiToPc[fg & 7] + (bright ? 8 : 0), kAnsiToPc[bg & 7],
                     cell.attrs.blink != 0};
}

}  // namespace

VirtualTerminal::VirtualTerminal() : VirtualTerminal(kRows, kCols) {}

VirtualTerminal::VirtualTerminal(int rows, int cols)
    : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

void VirtualTerminal::EnableAlternateScreen() { vterm_screen_enable_altscreen(screen_, 1); }

void VirtualTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // rows_ and cols_ change first, so ReadCell bounds and RowText width match the new size.
  vterm_set_size(vt_, rows, cols);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::Feed(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  // A CP437 byte can become up to three UTF-8 bytes, so the doubled reserve is only an estimate.
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += platform::Cp437ToUtf8(b);
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void VirtualTerminal::FeedUtf8(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

uint8_t VirtualTerminal::Char(int row, int col) const {
  VTermScreenCell cell = ReadCell(screen_, row, col, rows_, cols_);
  // A cell that was never written holds no character and reads as a blank.
  if (cell.chars[0] == 0) return ' ';
  int code = platform::UnicodeToCp437(cell.chars[0]);
  return code < 0 ? '?' : static_cast<uint8_t>(code);
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text(static_cast<size_t>(cols_), ' ');
  for (int col = 1; col <= cols_; ++col) text[col - 1] = static_cast<char>(Char(row, col));
  return text;
}

int VirtualTerminal::Fg(int row, int col) const {
  return ColoursOf(ReadCell(screen_, row, col, rows_, cols_)).fg;
}

int VirtualTerminal::Bg(int row, int col) const {
  return ColoursOf(ReadCell(screen_, row, col, rows_, cols_)).bg;
}

bool VirtualTerminal::Blink(int row, int col) const {
  return ColoursOf(ReadCell(screen_, row, col, rows_, cols_)).blink;
}

uint8_t VirtualTerminal::Attribute(int row, int col) const {
  CellColours c = ColoursOf(ReadCell(screen_, row, col, rows_, cols_));
  return static_cast<uint8_t>(c.fg | (c.bg << 4) | (c.blink ? 0x80 : 0));
}

int VirtualTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VirtualTerminal::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool VirtualTerminal::Contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string VirtualTerminal::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string text = RowText(row);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row
    // empties.
    text.erase(text.find_last_not_of(' ') + 1);
    for (char c : text) {
      const auto b = static_cast<uint8_t>(c);
      if (b >= 0x20 && b < 0x7F) {
        out += c;
      } else {
        out += platform::Cp437ToUtf8(b);
      }
    }
    // There is no newline after the last row, so an empty 25-row screen dumps as 24 newlines.
    if (row < rows_) out += '\n';
  }
  return out;
}

std::string VirtualTerminal::TakeReplies() {
  std::string out(vterm_output_get_buffer_current(vt_), '\0');
  // Reading consumes libvterm's output buffer, so the next call returns only newer replies.
  out.resize(vterm_output_read(vt_, out.data(), out.size()));
  return out;
}

void VirtualTerminal::SaveBin(const std::filesystem::path& path) const {
  std::string bin;
  bin.reserve(kRows * kCols * 2);
  // Always writes the fixed 80 x 25 grid; on a smaller terminal Char throws out_of_range.
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      bin += static_cast<char>(Char(row, col));
      bin += static_cast<char>(Attribute(row, col));
    }
  }
  std::ofstream out(platform::ResolvePath(path.string()), std::ios::binary | std::ios::trunc);
  out.write(bin.data(), static_cast<std::streamsize>(bin.size()));
  if (!out) throw std::runtime_error("VirtualTerminal: cannot write " + path.string());
}

}  // namespace testing_support
