#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point that code page 437 shows for `ch` (0x00 as a blank, 0x01-0x1F as the
// PC's pictures: smiley, hearts, arrows ...; 0x7F as the house; 0x80-0xFF as the PC's letters,
// line-drawing and block characters).
char32_t Cp437ToUnicode(uint8_t ch);
// The same as UTF-8 text.
std::string Cp437ToUtf8(uint8_t ch);
// The CP437 code for a code point, or -1 when CP437 has none.
int UnicodeToCp437(char32_t cp);

}  // namespace platform

#endif  // PLATFORM_CP437_H_
