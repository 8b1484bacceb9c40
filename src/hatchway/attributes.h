#ifndef HATCHWAY_ATTRIBUTES_H_
#define HATCHWAY_ATTRIBUTES_H_

#include <cstdint>

namespace hatchway {

// PC text attribute byte: bits 0-3 foreground, 4-6 background, 7 blink. A foreground of 16-31
// means the colour minus 16, blinking.
uint8_t PackAttribute(int fg, int bg);
void UnpackAttribute(int& fg, int& bg, uint8_t attribute);

}  // namespace hatchway

#endif  // HATCHWAY_ATTRIBUTES_H_
