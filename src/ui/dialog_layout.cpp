// Moves or grows a control by the extra room of a resized dialog, as its anchor says.
#include "ui/dialog_layout.h"

#include <algorithm>

namespace tarnwick {

PixelRect AnchoredRect(uint8_t anchor, const PixelRect& atTemplate, PixelSize templateClient,
                       PixelSize client) {
  const int32_t extraWidth = std::max(0, client.width - templateClient.width);
  const int32_t extraHeight = std::max(0, client.height - templateClient.height);
  PixelRect rect = atTemplate;
  // With a template client 300 wide and a client of 340, the extra is 40: a growing control 100
  // wide becomes 140, while a following one at x 200 moves to 240.
  if ((anchor & kAnchorGrowWidth) != 0) {
    rect.width += extraWidth;
  } else if ((anchor & kAnchorFollowRight) != 0) {
    rect.x += extraWidth;
  }
  if ((anchor & kAnchorGrowHeight) != 0) {
    rect.height += extraHeight;
  } else if ((anchor & kAnchorFollowBottom) != 0) {
    rect.y += extraHeight;
  }
  return rect;
}

}  // namespace tarnwick
