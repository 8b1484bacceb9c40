// Mirrored output: every text reaches the caller and the local screen with the cursor kept in
// step on both sides.
#include <algorithm>
#include <cctype>

#include "hatchway/color_codes.h"
#include "hatchway/door.h"

namespace hatchway {

namespace {
constexpr uint8_t kBrightWhiteOnBlack = 0x0F;
const std::string kReset = "\x1b[0m";
}  // namespace

void Door::ShowText(std::string_view text, int fg, int bg, int blink, int beep, int row, int col,
                    int new_line, int center, int case_mode, int codes) {
  std::string copy(text);
  ShowText(copy, fg, bg, blink, beep, row, col, new_line, center, case_mode, codes);
}

void Door::ShowText(std::string& text, int fg, int bg, int blink, int beep, int row, int col,
                    int new_line, int center, int case_mode, int codes) {
  if (row != 0) CurRow = row;
  if (col != 0) CurCol = col;
  if (case_mode == 1 || case_mode == -1) {
    for (char& c : text) {
      c = static_cast<char>(case_mode == 1 ? std::toupper(static_cast<unsigned char>(c))
                                           : std::tolower(static_cast<unsigned char>(c)));
    }
  }
  const bool ansi_color = info_.AnsiColor != 0;
  ColoredText forms;
  if (codes != 0) {
    forms = ExpandColorCodes(text, fg, bg, blink != 0, SkipCodes == 1, ansi_color);
  } else {
    forms.remote = ColorSequence(fg, bg, ansi_color) + text;
    if (blink != 0) forms.remote = BlinkSequence(forms.remote, fg, bg, ansi_color);
    forms.plain = text;
  }

  CurRow = std::clamp(CurRow, 1, 23);
  CurCol = std::clamp(CurCol, 1, 80);
  const int plain_length = static_cast<int>(forms.plain.size());
  if (center == 1 && plain_length <= 80) {
    int n = 80 - plain_length;
    CurCol = n >= 2 ? n / 2 : 1;
  }

  std::string out;
  if (IsAnsi()) {
    out = EscChar + "[" + std::to_string(CurRow) + ";" + std::to_string(CurCol) + "f" +
          (info_.AnsiColor == -1 ? forms.remote : forms.plain) + kReset;
  } else {
    out = forms.plain;
  }
  TextScreen().SetCursor(CurRow, CurCol);
  ConsoleWrite(out);
  if (beep != 0) {
    SendToCaller(out + '\a');
  } else {
    SendToCaller(out);
  }
  CurCol = std::min(CurCol + plain_length, 80);
  if (new_line != 0) NewLines(1);
  TextScreen().SetAttribute(kBrightWhiteOnBlack);
  SkipCodes = 0;
}

void Door::NewLines(int count) {
  if (count < 1) return;
  for (int n = 0; n < count; ++n) {
    SendToCaller(CrLf);
    {
      // A line end of the local text area, from the framework's row: rows 1-23 scroll, the
      // status rows stay.
      platform::AnsiScreen& s = TextScreen();
      const int bottom = s.WindowBottom();
      if (CurRow >= bottom) {
        s.SetCursor(bottom, 1);
        s.Write("\n");
        s.SetCursor(bottom, 1);
      } else {
        s.SetCursor(CurRow + 1, 1);
      }
    }
    ++CurRow;
    if (CurRow > 23) {
      SendToCaller(CrLf);
      CurRow = 23;
    }
  }
  CurCol = 1;
}

void Door::ClearScreen(int bg) {
  CurRow = 1;
  CurCol = 1;
  if (bg >= 8 && bg <= 15) {
    bg -= 8;
  } else if (bg >= 16 && bg <= 23) {
    bg -= 16;
  } else if (bg >= 24 && bg <= 31) {
    bg -= 24;
  } else if (bg >= 32) {
    bg = 0;
  }
  const std::string s = ColorSequence(15, bg, info_.AnsiColor != 0) + EscChar + "[2J";
  SendToCaller(IsAnsi() ? s : std::string("\f"));
  platform::AnsiScreen& local = TextScreen();
  local.SetCursor(1, 1);
  if (IsAnsi()) {
    ConsoleWrite(s);
    local.SetCursor(2, 1);  // the console device's line end after the clear
  } else {
    local.Clear(0x07);
  }
  if (ShowsLocally()) ShowStatusLines();
}

void Door::ClrEol(int row, int col, int bg) {
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  const std::string s = ColorSequence(15, bg, info_.AnsiColor != 0) + EscChar + "[0K";
  TextScreen().SetCursor(row, col);
  ConsoleWrite(s);
  TextScreen().SetCursor(row + 1, 1);  // the console device's line end
  if (!IsLocal()) {
    ShowText("", 15, 0, 0, 0, row, col, 0, 0, 0, 0);
    SendToCaller(s);
  }
  ShowText("", 15, 0, 0, 0, CurRow, CurCol, 0, 0, 0, 0);
  TextScreen().SetCursor(CurRow, CurCol);
}

}  // namespace hatchway
