#ifndef HATCHWAY_COLOR_CODES_H_
#define HATCHWAY_COLOR_CODES_H_

#include <string>
#include <string_view>

namespace hatchway {

// The colour markup of the door's texts: a word between two equal marker characters takes the
// marker's colour; a "*" before the opening marker selects the dark shade, "%" blinking.
//
//   marker  ~  `  @  ^  |  {  }
//   bright  9 10 11 12 13 14 15   (with "*": the colour minus 8)
bool IsMarker(char c);
int MarkerColor(char c);

// Turns a colour sequence (ESC "[1;33;" "44m" followed by anything) into its blinking form:
// bright colours keep their bright sequence and get a blinking copy after it.
std::string BlinkSequence(std::string seq_and_text, int fg, int bg, bool ansi_color);

// Removes prefixed opening markers ("*{", "%{", "%*{", "*%{") from `text`, walking from the
// 1-based position `start` to the length the text had when the walk began.
void StripCodes(std::string& text, int start);

// The two forms of a text shown with colour codes on: `remote` (colour sequences, for ANSI
// colour callers) and `plain` (markup removed: for everybody else and for lengths).
struct ColoredText {
  std::string remote;
  std::string plain;
};

// The base colour a marked-up text is shown in and how its markup is treated.
struct MarkupContext {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool skip_codes = false;  // the remote form keeps the markup; only prefixes leave the plain one
  bool ansi_color = false;  // false: every colour sequence is bright white on black
};

// Expands the markup of `text` in the base colour of `context`.
ColoredText ExpandColorCodes(std::string_view text, const MarkupContext& context);

}  // namespace hatchway

#endif  // HATCHWAY_COLOR_CODES_H_
