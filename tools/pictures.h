// The show's five pictures, one function each.
#pragma once

#include "tools/canvas.h"

struct PaintedPicture {
  Canvas canvas;
  Palette palette;
};

// Seen through the show's grey ramp: pixel value v shows as grey v div 4, so
// the pixels are simply brightness 0..255.
Canvas DrawOpeningPicture();
PaintedPicture DrawLogoPicture();
PaintedPicture DrawCreditsPicture();
PaintedPicture DrawMessagePicture();
// Colours 0..7 only: the credits text is OR-ed on top as colour 8.
Canvas DrawEndBackground();
