/*
 * Tests the colour table, the expansion of markup into remote and plain forms, prefix stripping,
 * and that a long text full of unpaired markers leaves no escape byte in the plain form.
 */
#include "hatchway/color_codes.h"

#include <gtest/gtest.h>

#include "hatchway/door.h"

namespace hatchway {
namespace {

// The ESC byte that starts every expected sequence.
const std::string E = "\x1b";

// Covers each low colour with the matching background, some bright colours, and negative or
// too-large values that fall back to foreground entry 15 and background 0.
TEST(BuildColorCodes, TableOfColours) {
  struct Case {
    int fg, bg;
    bool color;
    std::string fg_seq, bg_seq;
  } cases[] = {
      {0, 0, true, E + "[0;30;", "40m"},  {1, 1, true, E + "[0;34;", "44m"},
      {2, 2, true, E + "[0;32;", "42m"},  {3, 3, true, E + "[0;36;", "46m"},
      {4, 4, true, E + "[0;31;", "41m"},  {5, 5, true, E + "[0;35;", "45m"},
      {6, 6, true, E + "[0;33;", "43m"},  {7, 7, true, E + "[0;37;", "47m"},
      {8, 8, true, E + "[1;30;", "40m"},  {12, 0, true, E + "[1;31;", "40m"},
      {14, 1, true, E + "[1;33;", "44m"}, {15, -1, true, E + "[1;37;", "40m"},
      {16, 9, true, E + "[1;37;", "40m"}, {-3, 0, true, E + "[1;37;", "40m"},
      {2, 4, false, E + "[1;37;", "40m"},  // monochrome: always bright white on black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + "/" + std::to_string(c.bg));
    std::string f, b;
    BuildColorCodes(c.fg, c.bg, c.color, f, b);
    EXPECT_EQ(f, c.fg_seq);
    EXPECT_EQ(b, c.bg_seq);
  }
}

TEST(ExpandColorCodes, RemoteAndPlainForms) {
  // In "press enter", '%' makes colour 15 blink; being bright, it gets ESC[1;37;40m followed by
  // the blinking copy ESC[5;37;40m. In the two dark cases, colour 7 only has its intensity digit
  // replaced by 5.
  const std::string reset = E + "[0m";
  struct Case {
    const char* name;
    std::string text;
    int fg;
    bool blink;
    std::string remote, plain;
  } cases[] = {
      {"press enter", " Press (%}ENTER}) to Continue ", 12, false,
       E + "[1;31;40m Press (" + reset + E + "[1;37;40m" + E + "[5;37;40mENTER" + reset + E +
           "[1;31;40m) to Continue ",
       " Press (ENTER) to Continue "},
      {"yellow word", "({S{)ave", 7, false,
       E + "[0;37;40m(" + reset + E + "[1;33;40mS" + reset + E + "[0;37;40m)ave", "(S)ave"},
      {"dark white", "a *}b} c", 14, false,
       E + "[1;33;40ma " + reset + E + "[0;37;40mb" + reset + E + "[1;33;40m c", "a b c"},
      {"dark blinking", "%*}b}", 14, false,
       E + "[1;33;40m" + reset + E + "[5;37;40mb" + reset + E + "[1;33;40m", "b"},
      {"blinking dark", "*%}b}", 14, false,
       E + "[1;33;40m" + reset + E + "[5;37;40mb" + reset + E + "[1;33;40m", "b"},
      {"lonely at sign", "me@home", 7, false, E + "[0;37;40mme@home", "me@home"},
      {"two segments", "{a{ and {b{", 7, false,
       E + "[0;37;40m" + reset + E + "[1;33;40ma" + reset + E + "[0;37;40m and " + reset + E +
           "[1;33;40mb" + reset + E + "[0;37;40m",
       "a and b"},
      {"nested returns to base", "~x {y{ z~ w", 7, false,
       E + "[0;37;40m" + reset + E + "[1;34;40mx " + reset + E + "[1;33;40my" + reset + E +
           "[0;37;40m z" + reset + E + "[0;37;40m w",
       "x y z w"},
      {"blinking call keeps blink after segment", "a{b{c", 2, true,
       E + "[5;32;40ma" + reset + E + "[1;33;40mb" + reset + E + "[5;32;40mc", "abc"},
      {"bright blinking call", "x", 12, true, E + "[1;31;40m" + E + "[5;31;40mx", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only fg and blink vary; bg stays 0, so every expected sequence ends in 40m.
    ColoredText t = ExpandColorCodes(c.text, {.fg = c.fg, .blink = c.blink, .ansi_color = true});
    EXPECT_EQ(t.remote, c.remote);
    EXPECT_EQ(t.plain, c.plain);
  }
}

TEST(ExpandColorCodes, SkipCodesLeavesMarkersButDropsPrefixes) {
  // Skipping codes returns before the segment loop, so remote keeps "%{b{" while plain loses only
  // the prefixed opening "%{".
  ColoredText t = ExpandColorCodes("a %{b{ c", {.fg = 7, .skip_codes = true, .ansi_color = true});
  EXPECT_EQ(t.remote, E + "[0;37;40ma %{b{ c");
  EXPECT_EQ(t.plain, "a b{ c");
}

// "5% off" stays because '%' is followed by a blank, not a marker; "**{" keeps its first '*'.
TEST(StripCodes, RemovesPrefixedOpeningMarkersOnly) {
  struct Case {
    std::string in;
    int start;
    std::string out;
  } cases[] = {
      {"*{x{", 1, "x{"},     {"%*{x{", 1, "x{"},   {"a*%}x}", 1, "ax}"},
      {"5% off", 1, "5% off"}, {"**{", 1, "*"},    {"%{a{ %{b{", 1, "a{ b{"},
      {"x*{y{", 3, "x*{y{"},  // the walk starts past the prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    StripCodes(s, c.start);
    EXPECT_EQ(s, c.out);
  }
}

TEST(ExpandColorCodes, UnpairedAndLongTextsAreSafe) {
  std::string text(300, 'x');
  // Every seventh character cycles through the seven markers and the two prefix characters, giving
  // many unpaired and overlapping segments with blinking on.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = "~`@^|{}*%"[i % 9];
  ColoredText t = ExpandColorCodes(text, {.fg = 7, .blink = true, .ansi_color = true});
  EXPECT_LE(t.plain.size(), text.size());
  EXPECT_EQ(t.plain.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace hatchway
