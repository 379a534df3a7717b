#pragma once
// The swatch a colour or a width came from (the info bar's, a colour
// well's), or none. A type of its own, so that a swatch is never taken for
// an undo kind or name where both are passed.

#include <cstdint>

enum DRSwatchIndex : int32_t {
  kSwatchLine = 0,
  kSwatchLineWidth = 1,
  kSwatchArrow = 2,
  kSwatchFill = 3,
  kSwatchSwap = 4,
  kSwatchNone = 9,
  kSwatchShadow = 10,
  kSwatchTextColor = 11,
  kSwatchTextBackground = 12,
};
