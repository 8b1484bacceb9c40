/*
 * Turns the door's marker colour markup into ANSI colour sequences for the caller, and into a
 * markup-free copy for local use and lengths. ColorSequence builds one sequence from a 0-15
 * foreground and a 0-7 background. BlinkSequence rewrites a sequence-prefixed string into its
 * blinking form. ExpandColorCodes uses both to cut each paired marker segment into reset, segment
 * colour, reset and base colour.
 */
#include "hatchway/color_codes.h"

#include <algorithm>

#include "hatchway/door.h"

namespace hatchway {

namespace {
// Parallel to kMarkerColors: the marker at index i gives colour 9 + i, e.g. '{' at index 5 gives
// 14.
constexpr std::string_view kMarkers = "~`@^|{}";
constexpr int kMarkerColors[] = {9, 10, 11, 12, 13, 14, 15};
const std::string kReset = "\x1b[0m";
}  // namespace

bool IsMarker(char c) { return kMarkers.find(c) != std::string_view::npos; }

int MarkerColor(char c) {
  size_t i = kMarkers.find(c);
  // Any character that is not a marker gives colour 15.
  return i == std::string_view::npos ? 15 : kMarkerColors[i];
}

void BuildColorCodes(int fg, int bg, bool ansi_color, std::string& fg_seq, std::string& bg_seq) {
  // Indexed by the door's colour number, whose order differs from ANSI's: colour 1 maps to 34 and
  // colour 4 to 31. Colours 8 to 15 repeat the hues with intensity 1. Each entry ends in ';' so
  // the background part completes it.
  static const char* const kFg[] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                    "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                    "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static const char* const kBg[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  if (!ansi_color) {
    fg_seq = "\x1b[1;37;";
    bg_seq = "40m";
    return;
  }
  // Out-of-range values fall back to foreground entry 15 and background entry 0, so fg 16 with bg
  // 9 gives ESC[1;37;40m.
  fg_seq = std::string("\x1b") + (fg >= 0 && fg <= 15 ? kFg[fg] : kFg[15]);
  bg_seq = bg >= 0 && bg <= 7 ? kBg[bg] : kBg[0];
}

std::string ColorSequence(int fg, int bg, bool ansi_color) {
  std::string f, b;
  BuildColorCodes(fg, bg, ansi_color, f, b);
  return f + b;
}

std::string BlinkSequence(std::string s, int fg, int bg, bool ansi_color) {
  if (fg >= 8) {
    s = ColorSequence(fg, bg, ansi_color) + s;
    // The prepended sequence is always 10 bytes, so index 12 is the intensity digit of the
    // original sequence behind it. For example, ESC[1;31;40m ESC[1;31;40m x becomes ESC[1;31;40m
    // ESC[5;31;40m x.
    if (s.size() >= 13) s[12] = '5';
  } else if (s.size() >= 3) {
    // Index 2 is the intensity digit after ESC and '['.
    s[2] = '5';
  }
  return s;
}

void StripCodes(std::string& text, int start) {
  const int end = static_cast<int>(text.size());
  auto at = [&](int i) -> char {  // 1-based, NUL past the end
    return i >= 1 && i <= static_cast<int>(text.size()) ? text[i - 1] : '\0';
  };
  // After an erase, the character moved into position i is tested again by the two-byte check in
  // the same pass; so '**{' loses only '*{'.
  for (int i = std::max(start, 1); i <= end; ++i) {
    if (((at(i) == '%' && at(i + 1) == '*') || (at(i) == '*' && at(i + 1) == '%')) &&
        IsMarker(at(i + 2))) {
      text.erase(i - 1, 3);
    }
    if ((at(i) == '*' || at(i) == '%') && IsMarker(at(i + 1))) text.erase(i - 1, 2);
  }
}

ColoredText ExpandColorCodes(std::string_view text, const MarkupContext& context) {
  const int fg = context.fg, bg = context.bg;
  const bool blink = context.blink, ansi_color = context.ansi_color;
  ColoredText out;
  out.remote = ColorSequence(fg, bg, ansi_color) + std::string(text);
  if (blink) out.remote = BlinkSequence(out.remote, fg, bg, ansi_color);
  out.plain = std::string(text);

  size_t star = out.plain.find('*');
  size_t pct = out.plain.find('%');
  if (star != std::string::npos || pct != std::string::npos) {
    int start = 1;
    if (star != std::string::npos && pct != std::string::npos)
      start = static_cast<int>(std::min(star, pct)) + 1;
    StripCodes(out.plain, start);
  }
  if (context.skip_codes) return out;

  std::string& r = out.remote;
  size_t scan = 0;  // 1-based position; the search starts after it
  for (;;) {
    // The next marker (from scan + 1 on) that has a partner further on.
    size_t i = 0, j = 0;
    for (size_t k = scan + 1; k <= r.size(); ++k) {
      char c = r[k - 1];
      if (!IsMarker(c)) continue;
      size_t partner = r.find(c, k);  // index k is 1-based position k + 1
      if (partner != std::string::npos) {
        i = k;
        j = partner + 1;
        break;
      }
    }
    if (i == 0) break;
    char marker = r[i - 1];
    int color = MarkerColor(marker);
    bool seg_blink = false;
    size_t keep;
    auto before = [&](size_t n) { return n >= 1 && n <= r.size() ? r[n - 1] : '\0'; };
    // Both prefix orders give the dark blinking shade and are cut away together with the opening
    // marker.
    if (i > 2 && ((before(i - 2) == '%' && before(i - 1) == '*') ||
                  (before(i - 2) == '*' && before(i - 1) == '%'))) {
      keep = i - 3;
      seg_blink = true;
      color -= 8;
    } else if (i >= 2 && before(i - 1) == '*') {
      keep = i - 2;
      color -= 8;
    } else if (i >= 2 && before(i - 1) == '%') {
      keep = i - 2;
      seg_blink = true;
    } else {
      keep = i - 1;
    }
    // The segment covers the characters between the two markers. The text after the closing marker
    // returns to the base colour, not to an enclosing segment's colour.
    std::string m = ColorSequence(color, bg, ansi_color) + r.substr(i, j - i - 1);
    std::string a = ColorSequence(fg, bg, ansi_color) + r.substr(j);
    if (blink) a = BlinkSequence(a, fg, bg, ansi_color);
    if (seg_blink) m = BlinkSequence(m, color, bg, ansi_color);
    // For "({S{)ave" in colour 7, the opening '{' is at position 12 and the closing one at 14.
    // keep is 11, so the result is the base sequence plus "(", a reset, the yellow "S", a reset,
    // and the base sequence plus ")ave".
    r = r.substr(0, keep) + kReset + m + kReset + a;
    // Position i + 1 now falls in the inserted reset or segment colour sequence, neither of which
    // holds a marker, so segments nested inside m are still found.
    scan = i;

    // The plain form loses this segment's two markers.
    for (int n = 0; n < 2; ++n) {
      // Removes the first occurrence of the marker, counted from the start of the plain text.
      size_t p = out.plain.find(marker);
      if (p != std::string::npos) out.plain.erase(p, 1);
    }
  }
  return out;
}

}  // namespace hatchway
