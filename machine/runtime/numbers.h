// Number services of the machine's BASIC run-time: 16-bit integers, single
// precision values and the one random generator the whole show shares.
#pragma once

#include <cfloat>
#include <cstdint>

// Expressions are evaluated with the x87's 64-bit significand (long double
// here) and rounded to single precision only when stored.
//
// Conversion used wherever a floating value lands in an integer: nearest,
// ties to even (2.5 -> 2, 3.5 -> 4), which is what the x87 FPU did by default.
// Values outside the 16-bit range end the show with "Overflow".
int16_t RoundToInteger(long double x);
// The "Overflow" both roundings end with.
[[noreturn]] void RoundingOverflow();

// The same for a single precision value, which the FPU loads exactly, so
// rounding it in single precision gives the FPU's result. Inline, since a
// circle's radius and many counters are singles: the long double version
// costs a call and the FPU's memory round trips each time.
inline int16_t RoundToInteger(float x) {
  // The sum below must be rounded to single precision, not wider.
  static_assert(FLT_EVAL_METHOD == 0);
  if (!(x >= -32768.5f && x <= 32767.5f)) [[unlikely]]
    RoundingOverflow();
  // 1.5 * 2^23 + x for |x| < 2^22 lies in [2^23, 2^24), where the singles
  // are exactly the whole numbers: the sum is x rounded to nearest, a half
  // to the even neighbour (1.5 * 2^23 itself is even), and taking 1.5 * 2^23
  // off again is exact.
  constexpr float kShift = 12582912.0f;
  const int r = static_cast<int>((x + kShift) - kShift);
  if (r > 32767) [[unlikely]]
    RoundingOverflow();  // 32767.5 went up to 32768
  return static_cast<int16_t>(r);
}

// Largest integer not greater than x, as a floating value.
long double Floor(long double x);

float Sine(float x);
float Cosine(float x);

// The run-time's linear congruential generator: 24-bit state, never reseeded,
// so every run of the show draws the same sequence.
extern uint32_t RandomSeed;
float Random();

// Truncating 16-bit division, as the integer divide instruction gives;
// division by zero ends the show with "Division by zero", -32768 / -1 (whose
// quotient does not fit) with "Overflow". Inline, since the blur divides
// once per pixel.
[[noreturn]] void IntegerDivideFault(int16_t divisor);
inline int16_t IntegerDivide(int16_t a, int16_t b) {
  if (b == 0 || (a == -32768 && b == -1)) [[unlikely]]
    IntegerDivideFault(b);
  return static_cast<int16_t>(a / b);  // C++ truncates toward zero, like IDIV
}

constexpr uint32_t kInitialRandomSeed = 327680;
