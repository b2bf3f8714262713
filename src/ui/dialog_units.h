// The dialog font's base units and the conversion of dialog units to pixels.
#pragma once

#include <cstdint>

namespace tarnwick {

// The dialog font's base units in pixels: its average character width and
// its height. One dialog unit is a quarter of the width across and an eighth
// of the height down.
struct DialogBaseUnits {
  int32_t width = 0;
  int32_t height = 0;
};

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const PixelRect&) const = default;
};

// The average character width as the dialog framework takes it: the extent
// of the 52 letters A-Z a-z over 26, halved and rounded.
DialogBaseUnits BaseUnitsFromFont(int32_t letterExtent, int32_t fontHeight);

// Dialog units to pixels, each rounded to the nearest pixel.
int32_t HorizontalPixels(int32_t dialogUnits, DialogBaseUnits units);
int32_t VerticalPixels(int32_t dialogUnits, DialogBaseUnits units);
PixelRect DialogRectToPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                             DialogBaseUnits units);

// The 52 letters whose extent gives the average character width.
inline constexpr char kAverageWidthLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace tarnwick
