/*
 * Writes ANSI escape sequences and filtered text to the stream the Screen was given, and keeps no
 * other state. Colour numbers in PC order go through a lookup table into SGR codes. Centring
 * assumes an 80-column row. Only Reset flushes the stream explicitly.
 */
#include "scorlink/screen.h"

namespace scorlink {

namespace {

// PC colour order (blue 1, cyan 3, red 4, brown 6) to ANSI order (red 1, yellow 3, blue 4).
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int CenterColumn(size_t length) {
  // The half-length is rounded up, so a text of 10 characters gives 41 - 5 = 36 and fills columns
  // 36 to 45. A text of 81 characters would give 0, so it is held at column 1.
  int col = 41 - static_cast<int>((length + 1) / 2);
  return col < 1 ? 1 : col;
}

std::string ColorSequence(int foreground, int background) {
  std::string seq = "\x1b[0;";
  // Bit 8 (bright) becomes bold and bit 16 becomes blink, so foreground 14 on 0 gives
  // "\x1b[0;1;33;40m".
  if ((foreground & 8) != 0) seq += "1;";
  if ((foreground & 16) != 0) seq += "5;";
  seq += "3" + std::to_string(kAnsiIndex[foreground & 7]);
  seq += ";4" + std::to_string(kAnsiIndex[background & 7]) + "m";
  return seq;
}

void Screen::Clear() { out_ << "\x1b[2J\x1b[1;1H"; }

void Screen::Locate(int row, int column) { out_ << "\x1b[" << row << ';' << column << 'H'; }

void Screen::Color(int foreground, int background) {
  out_ << ColorSequence(foreground, background);
}

void Screen::Print(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    // C0 bytes, DEL and the C1 range 128-159 are all replaced; bytes from 160 up pass unchanged.
    if (u < 32 || (u >= 127 && u < 160)) c = '?';
  }
  out_ << shown;
}

void Screen::NewLine() { out_ << "\r\n"; }

void Screen::Bell() { out_ << '\a'; }

void Screen::Center(int row, std::string_view text) {
  Locate(row, CenterColumn(text.size()));
  Print(text);
}

void Screen::Reset() {
  out_ << "\x1b[0m";
  out_.flush();
}

}  // namespace scorlink
