// A night sky of single-pixel stars, the brightest with a small cross.
#pragma once

#include <functional>

#include "tools/canvas.h"
#include "tools/integer_waves.h"

// A star's brightness runs 0..levels - 1 and is turned into a palette index
// by colourOf.
struct StarShades {
  int levels = 2;
  std::function<int(int brightness)> colourOf;
};

// `count` stars between the rows `top` and `bottom`. A star whose place
// clear() refuses is not drawn (the draws are made all the same, so the rest
// of the sky does not move).
struct StarSky {
  int count = 0;
  int top = 0, bottom = 0;
  StarShades shades;
  std::function<bool(int x, int y)> clear;
};
void ScatterStars(Canvas& canvas, SeededRandom& random, const StarSky& sky);

// A sparkle: a bright point with four rays fading over length pixels.
void DrawSparkle(Canvas& canvas, int x, int y, int length, const StarShades& shades);
