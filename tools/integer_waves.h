// Waves, noise and dithering in integers only, so the generated files come out
// byte for byte the same on every machine and compiler.
#pragma once

#include <cstdint>

// One full turn is 1024 steps; the result runs -4096..4096.
constexpr int kTurn = 1024;
constexpr int kWaveOne = 4096;
int WaveSine(int angle);
int WaveCosine(int angle);

// Integer square root, rounded down.
int SquareRoot(int64_t value);

// 4x4 ordered-dither threshold, 0..15.
int BayerThreshold(int x, int y);

// A level in sixteenths (0 .. 16 * (colours - 1)) spread over neighbouring
// colours through the ordered dither, so a ramp of a few colours looks smooth.
int DitherLevel(int sixteenths, int x, int y, int colours);

// xorshift32 with a fixed seed: the only randomness the pictures get.
struct SeededRandom {
  uint32_t state = 0x2F6B1D37u;
  uint32_t Next();
  // 0 .. limit - 1.
  int Below(int limit);
};
