// Dialog units to pixels from the dialog font's base units, rounded as the dialog framework rounds.
#include "ui/dialog_units.h"

namespace tarnwick {
namespace {

// a * b / c rounded half away from zero, in 64 bits.
int32_t MulDivRounded(int32_t a, int32_t b, int32_t c) {
  const int64_t product = static_cast<int64_t>(a) * b;
  // Division truncates toward zero, so half the divisor is added with the product's sign: 42 / 4
  // becomes 44 / 4 = 11, and -42 / 4 becomes -11.
  const int64_t half = c / 2;
  return static_cast<int32_t>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsFromFont(int32_t letterExtent, int32_t fontHeight) {
  DialogBaseUnits units;
  // An extent of 338 gives 13 over 26, and (13 + 1) / 2 = 7, so 6.5 rounds up.
  units.width = (letterExtent / 26 + 1) / 2;
  units.height = fontHeight;
  return units;
}

int32_t HorizontalPixels(int32_t dialogUnits, DialogBaseUnits units) {
  return MulDivRounded(dialogUnits, units.width, 4);
}

int32_t VerticalPixels(int32_t dialogUnits, DialogBaseUnits units) {
  return MulDivRounded(dialogUnits, units.height, 8);
}

PixelRect DialogRectToPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                             DialogBaseUnits units) {
  PixelRect rect;
  // Position and size are rounded separately, so x + width can differ by a pixel from the
  // converted right edge.
  rect.x = HorizontalPixels(x, units);
  rect.y = VerticalPixels(y, units);
  rect.width = HorizontalPixels(width, units);
  rect.height = VerticalPixels(height, units);
  return rect;
}

}  // namespace tarnwick
