/*
 * Sines, roots, dither levels and pseudo-random numbers are worked out without floating point. The
 * generator advances its own state, so the order of calls decides its numbers; the other functions
 * depend on their arguments alone. Dithering adds a position's matrix threshold before dividing
 * down to a colour.
 */
#include "tools/integer_waves.h"

int WaveSine(int angle) {
  angle %= kTurn;
  if (angle < 0) angle += kTurn;
  const int half = kTurn / 2;
  const bool negative = angle >= half;
  const int64_t x = negative ? angle - half : angle;
  // Bhaskara's rational approximation over half a turn: within 0.2 % of the
  // true sine, which no eye can tell on a 64-level DAC.
  const int64_t p = x * (half - x);
  const int64_t value = 16 * kWaveOne * p / (5LL * half * half - 4 * p);
  return static_cast<int>(negative ? -value : value);
}

int WaveCosine(int angle) { return WaveSine(angle + kTurn / 4); }

int SquareRoot(int64_t value) {
  if (value <= 0) return 0;
  int64_t root = 0;
  int64_t bit = int64_t{1} << 62;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<int>(root);
}

int BayerThreshold(int x, int y) {
  static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kMatrix[y & 3][x & 3];
}

int DitherLevel(int sixteenths, int x, int y, int colours) {
  // A level of 40 is two and a half colours: thresholds 0 to 7 give 2 and 8 to 15 give 3, half the
  // pixels each.
  int level = (sixteenths + BayerThreshold(x, y)) / 16;
  if (sixteenths < 0) level = 0;
  if (level > colours - 1) level = colours - 1;
  return level;
}

uint32_t SeededRandom::Next() {
  // A state of zero would stay zero for good, so it must never be set to that.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

int SeededRandom::Below(int limit) { return static_cast<int>(Next() % static_cast<uint32_t>(limit)); }
