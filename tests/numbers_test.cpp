#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "machine/runtime/numbers.h"
#include "test_machine.h"

TEST(RoundToInteger, HalvesGoToTheEvenNeighbour) {
  const struct {
    long double in;
    int out;
  } cases[] = {{2.5L, 2},   {3.5L, 4},     {49.5L, 50},   {-0.5L, 0},          {48.5L, 48},       {47.5L, 48},
               {-1.5L, -2}, {0.49999L, 0}, {12.698L, 13}, {-32768.0L, -32768}, {32767.4L, 32767}, {-32768.5L, -32768}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInteger(c.in), c.out) << static_cast<double>(c.in);
}

TEST(RoundToInteger, OutOfSixteenBitsIsAnOverflow) {
  // Just past each end, far past the range of long, and not a number at all.
  const long double cases[] = {32767.5L, -32768.50001L, 1e30L, -1e30L, HUGE_VALL, std::nanl("")};
  for (const long double x : cases) {
    ResetShowState(kNoon);
    RecordingObserver seen;
    EXPECT_EQ(ExitStatusOf([x] { RoundToInteger(x); }), 1) << static_cast<double>(x);
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].rfind("Overflow in module TARNWICK at address ", 0), 0u) << seen.errors[0];
  }
}

namespace {
// What a rounding gave: the whole number, or the overflow it ended with.
template <typename T>
std::optional<int> RoundedOrOverflow(T x) {
  std::optional<int> r;
  if (ExitStatusOf([&] { r = RoundToInteger(x); }) == 1) return std::nullopt;
  return r;
}
}  // namespace

// The single precision rounding must agree with the FPU's rounding of the
// same value widened, also on which values overflow: halves and their
// neighbours, a subnormal, the 16-bit limits, far out, and not a number.
TEST(RoundToInteger, SinglesRoundAsTheFpuRoundsThem) {
  ResetShowState(kNoon);
  RecordingObserver seen;
  const float below = -std::numeric_limits<float>::infinity(), above = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f,
                         -0.0f,
                         0.5f,
                         -0.5f,
                         1.5f,
                         -1.5f,
                         2.5f,
                         -2.5f,
                         std::nextafter(0.5f, above),
                         std::nextafter(0.5f, 0.0f),
                         std::nextafter(-2.5f, below),
                         std::nextafter(-2.5f, 0.0f),
                         1e-40f,
                         8388607.5f,
                         4194303.5f,
                         32766.5f,
                         32767.0f,
                         std::nextafter(32767.5f, 0.0f),
                         32767.5f,
                         std::nextafter(32767.5f, above),
                         -32767.5f,
                         -32768.0f,
                         -32768.5f,
                         std::nextafter(-32768.5f, below),
                         65535.5f,
                         -65536.0f,
                         1e30f,
                         -1e30f,
                         above,
                         below,
                         std::numeric_limits<float>::quiet_NaN()};
  for (const float x : cases)
    EXPECT_EQ(RoundedOrOverflow(x), RoundedOrOverflow(static_cast<long double>(x))) << std::hexfloat << x;
}

TEST(RoundToInteger, SinglesRoundAsTheFpuRoundsThemAcrossTheRange) {
  // Every 1/256 from just below -32768.5 to just past 32767.5, and the singles
  // on either side of every half.
  for (int k = -32768 * 256 - 129; k <= 32767 * 256 + 129; ++k) {
    const float x = static_cast<float>(k) / 256.0f;
    ASSERT_EQ(RoundedOrOverflow(x), RoundedOrOverflow(static_cast<long double>(x))) << std::hexfloat << x;
  }
  for (int k = -32769; k <= 32767; ++k) {
    const float half = static_cast<float>(k) + 0.5f;
    for (const float x : {std::nextafter(half, -1e9f), std::nextafter(half, 1e9f)})
      ASSERT_EQ(RoundedOrOverflow(x), RoundedOrOverflow(static_cast<long double>(x))) << std::hexfloat << x;
  }
}

TEST(Floor, RoundsDownAlsoBelowZero) {
  EXPECT_EQ(Floor(2.7L), 2.0L);
  EXPECT_EQ(Floor(-0.5L), -1.0L);
  EXPECT_EQ(Floor(-3.0L), -3.0L);
}

TEST(Random, FollowsTheRunTimeSequenceFromItsFixedSeed) {
  ResetShowState(kNoon);
  EXPECT_EQ(Random(), 11837123 / 16777216.0f);
  EXPECT_EQ(Random(), 8949370 / 16777216.0f);
  EXPECT_EQ(Random(), 9722709 / 16777216.0f);
  // A fresh machine starts the same sequence again.
  ResetShowState(kNoon);
  EXPECT_EQ(Random(), 11837123 / 16777216.0f);
}

TEST(Random, ScaledDrawsStayInTheirRange) {
  ResetShowState(kNoon);
  for (int i = 0; i < 100000; ++i) {
    const long double v = Floor(Random() * 255.0L);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 254);
  }
}

TEST(IntegerDivide, TruncatesTowardZero) {
  EXPECT_EQ(IntegerDivide(7, 4), 1);
  EXPECT_EQ(IntegerDivide(-7, 4), -1);
  EXPECT_EQ(IntegerDivide(-2, 4), 0);
  ResetShowState(kNoon);
  EXPECT_EQ(IntegerDivide(-32768, 1), -32768);
  EXPECT_EQ(IntegerDivide(32767, -1), -32767);
  RecordingObserver seen;
  EXPECT_EQ(ExitStatusOf([] { IntegerDivide(1, 0); }), 1);
  EXPECT_EQ(ExitStatusOf([] { IntegerDivide(-32768, -1); }), 1);  // the quotient does not fit
  ASSERT_EQ(seen.errors.size(), 2u);
  EXPECT_EQ(seen.errors[0].rfind("Division by zero", 0), 0u) << seen.errors[0];
  EXPECT_EQ(seen.errors[1].rfind("Overflow", 0), 0u) << seen.errors[1];
}
