// Framed boxes with shadows, big-letter banners and the saved local screen.
#include <algorithm>

#include "hatchway/attributes.h"
#include "hatchway/big_font.h"
#include "hatchway/door.h"

namespace hatchway {

namespace {

// Holds one character for each frame piece. title_left and title_right are the joining pieces that
// close the top border on each side of a title.
struct BoxSet {
  uint8_t top_left, top_right, bottom_left, bottom_right, vertical, horizontal, title_left,
      title_right;
};

// Each case 1-4 gives one set of eight frame characters. Any other value gives blanks, so the
// frame is invisible but still covers its cells.
BoxSet LineSet(int lines) {
  switch (lines) {
    case 1: return {218, 191, 192, 217, 179, 196, 180, 195};
    case 2: return {201, 187, 200, 188, 186, 205, 181, 198};
    case 3: return {214, 183, 211, 189, 186, 196, 180, 195};
    case 4: return {213, 184, 212, 190, 179, 205, 181, 198};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// Zero or negative counts give an empty string, so a box too narrow for its pieces never asks for
// a negative size.
std::string Repeat(uint8_t ch, int n) {
  return n > 0 ? std::string(static_cast<size_t>(n), static_cast<char>(ch)) : std::string();
}

}  // namespace

uint8_t PackAttribute(int fg, int bg) {
  // Bit 4 of fg becomes the blink bit. For example, fg 31 and bg 4 give 64|128|15 = 207 (0xCF). bg
  // is not masked, so a value above 7 also reaches bit 7.
  return static_cast<uint8_t>(((bg * 16) | ((fg & 16) ? 128 : 0) | (fg & 15)) & 0xFF);
}

void UnpackAttribute(int& fg, int& bg, uint8_t attribute) {
  // This reverses PackAttribute: 0xCF gives fg 31 and bg 4, with the blink bit folded back into fg
  // as 16 and up.
  fg = (attribute & 128) ? (attribute & 15) + 16 : attribute & 15;
  bg = (attribute / 16) & 7;
}

// Reprints the characters already on screen in the shadow colour, rather than blanks, so text
// under the shadow stays visible. Rows past 25 and columns past 80 are skipped.
void Door::PrintShadow(int row, int first_col, int last_col, int shadow_bg) {
  if (row > 25) return;
  std::string chars;
  int color = 8;
  for (int col = first_col; col <= last_col && col <= 80; ++col) {
    platform::AnsiScreen::Cell cell = TextScreen().At(row, col);
    chars.push_back(static_cast<char>(cell.ch));
    // The cell's foreground is dimmed by 8: fg 15 gives 7, and fg 4 (not above 8) gives 8. Only
    // the last cell's value survives, and it colours the whole run.
    int fg = (cell.attr & 15) - 8;
    color = fg < 1 ? 8 : fg;
  }
  if (chars.empty()) return;
  ShowText(chars, {.fg = color, .bg = shadow_bg, .row = row, .col = first_col});
}

void Door::BoxIt(const ScreenArea& area, const BoxStyle& style) {
  const BoxSet set = LineSet(style.lines);
  // width counts the inner columns between the two sides. For example, left 10 and right 20 give
  // 9.
  const int width = area.right - area.left - 1;
  const bool filled = style.fill_fg != 0 || style.fill_bg != 0;
  const bool shadow = style.shadow_bg >= 0 && style.shadow_bg <= 7;
  const TextStyle frame{.fg = style.fg, .bg = style.bg};
  auto frame_at = [&](int row, int col) {
    TextStyle at = frame;
    at.row = row;
    at.col = col;
    return at;
  };
  auto line = [](uint8_t first, const std::string& middle, uint8_t last) {
    return static_cast<char>(first) + middle + static_cast<char>(last);
  };

  std::string t(style.title);
  // A title needs 4 spare columns. A longer one is dropped and a plain top edge is drawn instead.
  if (static_cast<int>(t.size()) > width - 4) t.clear();
  if (!t.empty()) {
    t = " " + t + " ";
    const int spare = width - static_cast<int>(t.size());
    // Example: width 20 and title "MENU" padded to 6 give spare 14 and pieces 6. That makes 1+6+1
    // + 6 + 1+6+1 = 22 cells, which is width plus the two corners. An odd spare adds its extra
    // column to the right segment.
    const int pieces = spare / 2 - 1;
    ShowText(line(set.top_left, Repeat(set.horizontal, pieces), set.title_left),
             frame_at(area.top, area.left));
    // The title and the right segment carry no position, so each continues at the cursor left by
    // the previous write.
    ShowText(t, {.fg = style.title_fg, .bg = style.title_bg});
    ShowText(line(set.title_right, Repeat(set.horizontal, pieces + (spare % 2 != 0 ? 1 : 0)),
                  set.top_right),
             frame);
  } else {
    ShowText(line(set.top_left, Repeat(set.horizontal, width), set.top_right),
             frame_at(area.top, area.left));
  }

  const std::string vertical(1, static_cast<char>(set.vertical));
  for (int row = area.top + 1; row <= area.bottom - 1; ++row) {
    ShowText(vertical, frame_at(row, area.left));
    // The fill relies on the cursor sitting just after the left side, so it lands exactly between
    // the two sides.
    if (filled) {
      ShowText(Repeat(static_cast<uint8_t>(style.fill_char), width),
               {.fg = style.fill_fg, .bg = style.fill_bg});
    }
    ShowText(vertical, frame_at(row, area.right));
    if (shadow) PrintShadow(row, area.right + 1, area.right + 2, style.shadow_bg);
  }

  ShowText(line(set.bottom_left, Repeat(set.horizontal, width), set.bottom_right),
           frame_at(area.bottom, area.left));
  if (shadow) {
    PrintShadow(area.bottom, area.right + 1, area.right + 2, style.shadow_bg);
    // The bottom shadow starts two columns in from the left edge and ends at the side shadow's
    // outer column, one row below the frame.
    PrintShadow(area.bottom + 1, area.left + 2, area.right + 2, style.shadow_bg);
  }
  // The fill colours are left as the current attribute, so text written next inside the box uses
  // them.
  if (filled) TextScreen().SetAttribute(PackAttribute(style.fill_fg, style.fill_bg));
}

// Each character becomes an 8 x 8 block written straight to screen cells. Set bits draw the fill
// character (219 when no fill is given), and clear bits leave the cell as it was.
void Door::DrawBigText(std::string_view text, const BigTextStyle& style) {
  const uint8_t fill_char = style.fill.empty() ? 219 : static_cast<uint8_t>(style.fill[0]);
  for (int line = 0; line < 8; ++line) {
    int c = style.col;
    for (char ch : text) {
      const uint8_t bits = BigFontGlyph(static_cast<uint8_t>(ch))[line];
      // c advances one column per bit, so each glyph is exactly 8 columns wide and letters touch.
      // Six letters span 48 columns.
      for (int bit = 7; bit >= 0; --bit, ++c) {
        if (bits & (1 << bit)) p_.screen.PutCell(style.row + line, c, fill_char, style.attribute);
      }
    }
  }
}

void Door::ShowErrorBanner(std::string_view message, uint8_t attribute) {
  platform::AnsiScreen& s = p_.screen;
  // The window is opened to all 25 rows for the banner, then narrowed back to rows 1-23 at the
  // end.
  s.SetWindow(1, 25);
  s.Clear(0x07);
  // Six letters from column 20 cover columns 20-67 on rows 8-15, in foreground 15 blinking on
  // background 4.
  DrawBigText("ERROR!", {.row = 8, .col = 20, .attribute = PackAttribute(31, 4), .fill = "#"});
  s.SetCursor(20, 20);
  s.SetAttribute(attribute);
  s.Write(message);
  s.SetAttribute(0x0F);
  s.SetWindow(1, 23);
}

// Each cell is packed with the character in the low byte and the attribute in the high byte. As
// many cells are copied as SavedScreen holds.
SavedScreen Door::ScrSave() const {
  SavedScreen buffer{};
  const auto& cells = TextScreen().cells();
  for (size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = static_cast<uint16_t>(cells[i].ch | (cells[i].attr << 8));
  }
  return buffer;
}

// Replays only rows 1-23 through ShowText, grouping neighbouring cells of one colour into a single
// write.
void Door::RepaintScreen(const SavedScreen& buffer) {
  ClearScreen(0);
  struct Color {
    int fg, bg;
    bool blink;
    bool operator==(const Color&) const = default;
  };
  auto color_of = [](uint16_t cell) {
    int fg, bg;
    UnpackAttribute(fg, bg, static_cast<uint8_t>(cell >> 8));
    bool blink = fg > 15;
    return Color{blink ? fg - 16 : fg, bg, blink};
  };
  // With blink forced off, a blinking first cell differs from previous and is printed on its own.
  Color previous = color_of(buffer[0]);
  previous.blink = false;
  std::string run;
  auto print_run = [&](bool new_line) {
    ShowText(run,
             {.fg = previous.fg, .bg = previous.bg, .blink = previous.blink, .new_line = new_line});
    run.clear();
  };
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const uint16_t cell = buffer[static_cast<size_t>((row - 1) * 80 + col - 1)];
      const char ch = static_cast<char>(cell & 0xFF);
      const Color color = color_of(cell);
      // A cell that changes colour is shown alone, and the run restarts with the next cell of that
      // colour. For example, red A then blue B and C prints "A", then "B", then the run "C".
      if (color == previous) {
        run.push_back(ch);
      } else {
        if (!run.empty()) print_run(false);
        ShowText(std::string(1, ch), {.fg = color.fg, .bg = color.bg, .blink = color.blink});
      }
      previous = color;
    }
    // Every row flushes its run, even an empty one, so rows 1-22 still end with a new line. Row 23
    // does not, which keeps the cursor from moving past the last row.
    print_run(row <= 22);
  }
}

}  // namespace hatchway
