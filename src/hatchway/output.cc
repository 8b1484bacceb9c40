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

// The read-only form works on a copy, so a letter-case mode changes only the copy and the caller's
// text stays as it was.
void Door::ShowText(std::string_view text, const TextStyle& style) {
  std::string copy(text);
  ShowText(copy, style);
}

void Door::ShowPlacedTexts(std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) {
    ShowText(t.text, {.fg = t.fg, .bg = t.bg, .row = t.row, .col = t.col});
  }
}

// A row or column of 0 keeps the current cursor; a letter-case mode rewrites the caller's string
// in place.
void Door::ShowText(std::string& text, const TextStyle& style) {
  if (style.row != 0) CurRow = style.row;
  if (style.col != 0) CurCol = style.col;
  if (style.letter_case != LetterCase::kAsIs) {
    const bool upper = style.letter_case == LetterCase::kUpper;
    for (char& c : text) {
      c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                  : std::tolower(static_cast<unsigned char>(c)));
    }
  }
  const bool ansi_color = info_.AnsiColor != 0;
  ColoredText forms;
  // With codes on, the markup is expanded into a remote form with colour sequences and a plain
  // form without them; with codes off, the text goes out literally behind one colour sequence, so
  // "{b{" stays as typed.
  if (style.codes) {
    forms = ExpandColorCodes(text, {.fg = style.fg,
                                    .bg = style.bg,
                                    .blink = style.blink,
                                    .skip_codes = SkipCodes == 1,
                                    .ansi_color = ansi_color});
  } else {
    forms.remote = ColorSequence(style.fg, style.bg, ansi_color) + text;
    if (style.blink) {
      forms.remote = BlinkSequence(forms.remote, style.fg, style.bg, ansi_color);
    }
    forms.plain = text;
  }

  // Clamped before centring, so a row of 30 and a column of 90 become 23 and 80.
  CurRow = std::clamp(CurRow, 1, 23);
  CurCol = std::clamp(CurCol, 1, 80);
  const int plain_length = static_cast<int>(forms.plain.size());
  // Centring uses the plain length with markup removed: 10 characters give n = 70 and column 35,
  // and 79 give n = 1 and column 1; text longer than 80 keeps its column.
  if (style.center && plain_length <= 80) {
    int n = 80 - plain_length;
    CurCol = n >= 2 ? n / 2 : 1;
  }

  std::string out;
  // The remote form is sent only when AnsiColor is -1; any other ANSI caller gets the plain form,
  // and a non-ANSI caller gets no position and no reset.
  if (IsAnsi()) {
    out = EscChar + "[" + std::to_string(CurRow) + ";" + std::to_string(CurCol) + "f" +
          (info_.AnsiColor == -1 ? forms.remote : forms.plain) + kReset;
  } else {
    out = forms.plain;
  }
  TextScreen().SetCursor(CurRow, CurCol);
  ConsoleWrite(out);
  if (style.beep) {
    // The beep goes in the same send as the text, so the caller gets a single write.
    SendToCaller(out + '\a');
  } else {
    SendToCaller(out);
  }
  // Column 10 plus the 6 plain characters of "Hi (X)" gives 16; the result is capped at 80.
  CurCol = std::min(CurCol + plain_length, 80);
  if (style.new_line) NewLines(1);
  TextScreen().SetAttribute(kBrightWhiteOnBlack);
  // SkipCodes applies to one call only.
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
    // Past row 23 the caller gets a second line end and the row stays at 23.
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
  // Backgrounds 8-31 are reduced into 0-7 by band (9 gives 1, 20 gives 4); 32 and above give 0.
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
  // The clear wiped the status rows, so they are drawn again.
  if (ShowsLocally()) ShowStatusLines();
}

void Door::ClrEol(int row, int col, int bg) {
  // A row or column off the text area returns without any output.
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  const std::string s = ColorSequence(15, bg, info_.AnsiColor != 0) + EscChar + "[0K";
  TextScreen().SetCursor(row, col);
  ConsoleWrite(s);
  TextScreen().SetCursor(row + 1, 1);  // the console device's line end
  if (!IsLocal()) {
    ShowText("", {.fg = 15, .row = row, .col = col});
    SendToCaller(s);
  }
  // For a remote caller the ShowText above already moved CurRow and CurCol to row and col, so both
  // cursors end at the erased position; for a local one they return to the cursor as it was before
  // the call.
  ShowText("", {.fg = 15, .row = CurRow, .col = CurCol});
  TextScreen().SetCursor(CurRow, CurCol);
}

}  // namespace hatchway
