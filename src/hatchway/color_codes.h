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

// Expands the markup of `text` shown in fg on bg (blinking when `blink`). With `skip_codes`
// the remote form keeps the markup and only prefixed markers leave the plain form.
ColoredText ExpandColorCodes(std::string_view text, int fg, int bg, bool blink, bool skip_codes,
                             bool ansi_color);

}  // namespace hatchway

#endif  // HATCHWAY_COLOR_CODES_H_
