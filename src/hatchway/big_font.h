#ifndef HATCHWAY_BIG_FONT_H_
#define HATCHWAY_BIG_FONT_H_

#include <cstdint>

namespace hatchway {

// The PC's built-in 8 x 8 font for character codes 0-127 (the BIOS table DrawBigText reads):
// 8 bytes, the top row first, bit 7 the leftmost pixel. Codes 128-255 use `ch & 0x7F`.
const uint8_t* BigFontGlyph(uint8_t ch);

}  // namespace hatchway

#endif  // HATCHWAY_BIG_FONT_H_
