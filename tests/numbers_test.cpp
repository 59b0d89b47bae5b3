#include <gtest/gtest.h>

#include <cmath>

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
