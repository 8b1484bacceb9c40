#include "klune/notice_box.h"

namespace klune {

void ShowNotice(hatchway::Door& door, const NoticeBox& box,
                std::span<const hatchway::PlacedText> lines) {
  constexpr int kBlue = 1;
  constexpr int kLightShade = 176;
  door.ClearScreen(0);
  door.BoxIt(box.area, {.lines = 2,
                        .fg = box.frame_fg,
                        .bg = kBlue,
                        .fill_fg = box.fill_fg,
                        .fill_bg = box.fill_bg,
                        .fill_char = kLightShade,
                        .shadow_bg = 0});
  door.ShowPlacedTexts(lines);
}

}  // namespace klune
