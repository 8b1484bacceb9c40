// Framed boxes with shadows, big-letter banners and the saved local screen.
#include <algorithm>

#include "hatchway/attributes.h"
#include "hatchway/big_font.h"
#include "hatchway/door.h"

namespace hatchway {

namespace {

struct BoxSet {
  uint8_t top_left, top_right, bottom_left, bottom_right, vertical, horizontal, title_left,
      title_right;
};

BoxSet BoxStyle(int style) {
  switch (style) {
    case 1: return {218, 191, 192, 217, 179, 196, 180, 195};
    case 2: return {201, 187, 200, 188, 186, 205, 181, 198};
    case 3: return {214, 183, 211, 189, 186, 196, 180, 195};
    case 4: return {213, 184, 212, 190, 179, 205, 181, 198};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

std::string Repeat(uint8_t ch, int n) {
  return n > 0 ? std::string(static_cast<size_t>(n), static_cast<char>(ch)) : std::string();
}

}  // namespace

uint8_t PackAttribute(int fg, int bg) {
  return static_cast<uint8_t>(((bg * 16) | ((fg & 16) ? 128 : 0) | (fg & 15)) & 0xFF);
}

void UnpackAttribute(int& fg, int& bg, uint8_t attribute) {
  fg = (attribute & 128) ? (attribute & 15) + 16 : attribute & 15;
  bg = (attribute / 16) & 7;
}

void Door::PrintShadow(int row, int first_col, int last_col, int shadow_bg) {
  if (row > 25) return;
  std::string chars;
  int color = 8;
  for (int col = first_col; col <= last_col && col <= 80; ++col) {
    platform::AnsiScreen::Cell cell = TextScreen().At(row, col);
    chars.push_back(static_cast<char>(cell.ch));
    int fg = (cell.attr & 15) - 8;
    color = fg < 1 ? 8 : fg;
  }
  if (chars.empty()) return;
  ShowText(chars, color, shadow_bg, 0, 0, row, first_col, 0, 0, 0, 0);
}

void Door::BoxIt(int top, int left, int bottom, int right, int style, int fg, int bg,
                 int fill_fg, int fill_bg, int fill_char, int shadow_bg, std::string_view title,
                 int title_fg, int title_bg) {
  const BoxSet set = BoxStyle(style);
  const int width = right - left - 1;
  const bool filled = fill_fg != 0 || fill_bg != 0;
  const bool shadow = shadow_bg >= 0 && shadow_bg <= 7;

  std::string t(title);
  if (static_cast<int>(t.size()) > width - 4) t.clear();
  if (!t.empty()) {
    t = " " + t + " ";
    const int spare = width - static_cast<int>(t.size());
    const int pieces = spare / 2 - 1;
    ShowText(std::string(1, static_cast<char>(set.top_left)) + Repeat(set.horizontal, pieces) +
                 static_cast<char>(set.title_left),
             fg, bg, 0, 0, top, left, 0, 0, 0, 0);
    ShowText(t, title_fg, title_bg, 0, 0, 0, 0, 0, 0, 0, 0);
    ShowText(std::string(1, static_cast<char>(set.title_right)) +
                 Repeat(set.horizontal, pieces + (spare % 2 != 0 ? 1 : 0)) +
                 static_cast<char>(set.top_right),
             fg, bg, 0, 0, 0, 0, 0, 0, 0, 0);
  } else {
    ShowText(std::string(1, static_cast<char>(set.top_left)) + Repeat(set.horizontal, width) +
                 static_cast<char>(set.top_right),
             fg, bg, 0, 0, top, left, 0, 0, 0, 0);
  }

  const std::string vertical(1, static_cast<char>(set.vertical));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    ShowText(vertical, fg, bg, 0, 0, row, left, 0, 0, 0, 0);
    if (filled) {
      ShowText(Repeat(static_cast<uint8_t>(fill_char), width), fill_fg, fill_bg, 0, 0, 0, 0, 0,
               0, 0, 0);
    }
    ShowText(vertical, fg, bg, 0, 0, row, right, 0, 0, 0, 0);
    if (shadow) PrintShadow(row, right + 1, right + 2, shadow_bg);
  }

  ShowText(std::string(1, static_cast<char>(set.bottom_left)) + Repeat(set.horizontal, width) +
               static_cast<char>(set.bottom_right),
           fg, bg, 0, 0, bottom, left, 0, 0, 0, 0);
  if (shadow) {
    PrintShadow(bottom, right + 1, right + 2, shadow_bg);
    PrintShadow(bottom + 1, left + 2, right + 2, shadow_bg);
  }
  if (filled) TextScreen().SetAttribute(PackAttribute(fill_fg, fill_bg));
}

void Door::DrawBigText(std::string_view text, std::string_view fill, int row, int col,
                       int attribute) {
  const uint8_t fill_char = fill.empty() ? 219 : static_cast<uint8_t>(fill[0]);
  for (int line = 0; line < 8; ++line) {
    int c = col;
    for (char ch : text) {
      const uint8_t bits = BigFontGlyph(static_cast<uint8_t>(ch))[line];
      for (int bit = 7; bit >= 0; --bit, ++c) {
        if (bits & (1 << bit)) {
          p_.screen.PutCell(row + line, c, fill_char, static_cast<uint8_t>(attribute));
        }
      }
    }
  }
}

void Door::ShowErrorBanner(std::string_view message, uint8_t attribute) {
  platform::AnsiScreen& s = p_.screen;
  s.SetWindow(1, 25);
  s.Clear(0x07);
  DrawBigText("ERROR!", "#", 8, 20, PackAttribute(31, 4));
  s.SetCursor(20, 20);
  s.SetAttribute(attribute);
  s.Write(message);
  s.SetAttribute(0x0F);
  s.SetWindow(1, 23);
}

SavedScreen Door::ScrSave() const {
  SavedScreen buffer{};
  const auto& cells = TextScreen().cells();
  for (size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = static_cast<uint16_t>(cells[i].ch | (cells[i].attr << 8));
  }
  return buffer;
}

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
  Color previous = color_of(buffer[0]);
  previous.blink = false;
  std::string run;
  auto print_run = [&](int new_line) {
    ShowText(run, previous.fg, previous.bg, previous.blink ? 1 : 0, 0, 0, 0, new_line, 0, 0, 0);
    run.clear();
  };
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const uint16_t cell = buffer[static_cast<size_t>((row - 1) * 80 + col - 1)];
      const char ch = static_cast<char>(cell & 0xFF);
      const Color color = color_of(cell);
      if (color == previous) {
        run.push_back(ch);
      } else {
        if (!run.empty()) print_run(0);
        ShowText(std::string(1, ch), color.fg, color.bg, color.blink ? 1 : 0, 0, 0, 0, 0, 0, 0,
                 0);
      }
      previous = color;
    }
    print_run(row <= 22 ? 1 : 0);
  }
}

}  // namespace hatchway
