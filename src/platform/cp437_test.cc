/*
 * Tests the CP437 conversions: known codes with their code points and UTF-8 bytes, the round trip
 * through UnicodeToCp437 for codes 1-255, code points outside the code page, and the UTF-8 length
 * of every code.
 */
#include "platform/cp437.h"

#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437Test, KnownCodes) {
  struct Case {
    uint8_t ch;
    char32_t cp;
    std::string utf8;
  };
  const Case cases[] = {
      {0x00, U' ', " "},
      {0x01, U'\u263A', "\xE2\x98\xBA"},   // smiley
      {0x03, U'\u2665', "\xE2\x99\xA5"},   // heart
      {0x10, U'\u25BA', "\xE2\x96\xBA"},   // right pointer
      {0x1F, U'\u25BC', "\xE2\x96\xBC"},   // down triangle
      {'A', U'A', "A"},
      {0x7F, U'\u2302', "\xE2\x8C\x82"},   // house
      {0x80, U'\u00C7', "\xC3\x87"},
      {0x9B, U'\u00A2', "\xC2\xA2"},
      {0xB0, U'\u2591', "\xE2\x96\x91"},
      {0xC4, U'\u2500', "\xE2\x94\x80"},
      {0xC9, U'\u2554', "\xE2\x95\x94"},
      {0xDB, U'\u2588', "\xE2\x96\x88"},
      {0xE1, U'\u00DF', "\xC3\x9F"},
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},
      {0xFF, U'\u00A0', "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.cp);
    EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8);
  }
}

TEST(Cp437Test, EveryCodeButZeroRoundTrips) {
  for (int ch = 1; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    // Code 0 is left out of the loop because it maps to a blank, which reads back as 20h.
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(ch))), ch);
  }
  // 00h shows as a blank, and a blank reads back as 20h.
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0)), 0x20);
}

TEST(Cp437Test, CodePointsOutsideTheCodePage) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign
  // The round trip of 7Fh goes through the house code point; the raw value 7Fh is not mapped back.
  EXPECT_EQ(UnicodeToCp437(0x7F), -1);       // DEL is not the house
  EXPECT_EQ(UnicodeToCp437(0), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437Test, Utf8HasNoNulBytesAndValidLengths) {
  for (int ch = 0; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    std::string s = Cp437ToUtf8(static_cast<uint8_t>(ch));
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(ch));
    // UTF-8 length follows the code point: below 80h one byte, below 800h two, otherwise three, as
    // with C7h (U+00C7, two bytes) and C9h (U+2554, three bytes).
    size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    EXPECT_EQ(s.size(), expected);
    // Even code 0 must give no NUL byte, since it is sent as a space.
    EXPECT_EQ(s.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace platform
