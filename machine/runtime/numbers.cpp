#include "machine/runtime/numbers.h"

#include <cmath>

#include "machine/runtime/error_report.h"

uint32_t RandomSeed = kInitialRandomSeed;

int16_t RoundToInteger(long double x) {
  // lrint rounds in the current mode, round-to-nearest-even, without the
  // environment save and restore that nearbyint costs on every call. The
  // first test keeps x inside long's range (and catches NaN); -32768.5
  // rounds to -32768, 32767.5 to 32768, which the second test catches.
  if (!(x >= -32768.5L && x <= 32767.5L)) [[unlikely]]
    RoundingOverflow();
  const long r = std::lrintl(x);
  if (r > 32767 || r < -32768) [[unlikely]]
    RoundingOverflow();
  return static_cast<int16_t>(r);
}

// Out of line, so that the rounding itself builds no message strings and
// needs no stack guard.
void RoundingOverflow() { FatalError("Overflow", 0x0021); }

long double Floor(long double x) { return std::floor(x); }

float Sine(float x) { return static_cast<float>(std::sin(static_cast<long double>(x))); }
float Cosine(float x) { return static_cast<float>(std::cos(static_cast<long double>(x))); }

float Random() {
  RandomSeed = static_cast<uint32_t>((uint64_t{RandomSeed} * 16598013u + 12820163u) & 0xFFFFFFu);
  // A multiple of 2^-24 below 1: exact in single precision.
  return static_cast<float>(RandomSeed) / 16777216.0f;
}

void IntegerDivideFault(int16_t divisor) {
  if (divisor == 0) FatalError("Division by zero", 0x0025);
  FatalError("Overflow", 0x0027);
}
