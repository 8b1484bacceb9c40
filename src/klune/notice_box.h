#ifndef KLUNE_NOTICE_BOX_H_
#define KLUNE_NOTICE_BOX_H_

// The game's boxed notices (game time used up, the day's turns played, the monthly
// maintenance, the blackout hours): a cleared screen with one double-framed box, filled with the
// light shade (character 176) and shadowed on black, and lines of text placed on it.

#include <span>

#include "hatchway/door.h"

namespace klune {

struct NoticeBox {
  hatchway::ScreenArea area;
  int frame_fg = 7;  // the frame, on blue
  int fill_fg = 1;   // the shaded inside
  int fill_bg = 4;
};

// Clears the screen, draws `box` and shows `lines` on it.
void ShowNotice(hatchway::Door& door, const NoticeBox& box,
                std::span<const hatchway::PlacedText> lines);

}  // namespace klune

#endif  // KLUNE_NOTICE_BOX_H_
