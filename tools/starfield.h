// A night sky of single-pixel stars, the brightest with a small cross.
#pragma once

#include <functional>

#include "tools/canvas.h"
#include "tools/integer_waves.h"

// brightness runs 0..levels - 1 and is turned into a palette index by colourOf.
// A star whose place clear() refuses is not drawn (the draws are made all the
// same, so the rest of the sky does not move).
void ScatterStars(Canvas& canvas, SeededRandom& random, int count, int top, int bottom, int levels,
                  const std::function<int(int brightness)>& colourOf,
                  const std::function<bool(int x, int y)>& clear = nullptr);

// A sparkle: a bright point with four rays fading over length pixels.
void DrawSparkle(Canvas& canvas, int x, int y, int length, int levels,
                 const std::function<int(int brightness)>& colourOf);
