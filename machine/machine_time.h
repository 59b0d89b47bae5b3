// Machine time: one integer count shared by the clock, the frames and the
// presenters.
//
// Two crystals drive the PC: the 1,193,182 Hz timer (one tick every 65,536
// counts, the time-of-day resolution) and the 25.175 MHz VGA dot clock (one
// refresh every 800 x 449 dots, 70.086 Hz). Time is counted exactly in units
// of 1 / (1,193,182 x 25,175,000) s, so both periods are whole numbers.
#pragma once

#include <cstdint>

using MachineTime = int64_t;

constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kDotClockHz = 25175000;
constexpr int64_t kDotsPerRefresh = 800 * 449;
constexpr MachineTime kUnitsPerSecond = kTimerHz * kDotClockHz;
constexpr MachineTime kTickUnits = 65536 * kDotClockHz;
constexpr MachineTime kRefreshUnits = kDotsPerRefresh * kTimerHz;
constexpr MachineTime kRetraceUnits = 800 * 2 * kTimerHz;  // retrace bit on for 2 of 449 lines
constexpr MachineTime kDayUnits = 86400 * kUnitsPerSecond;

// The time of day a fast run starts at, so that every fast run is the same.
constexpr MachineTime kNoon = 12LL * 3600 * kUnitsPerSecond;

// The first refresh that begins at or after `t` (units since the start):
// where a clip given as a show time ends.
constexpr int64_t FirstRefreshFrom(MachineTime t) { return (t + kRefreshUnits - 1) / kRefreshUnits; }

constexpr double SecondsOf(MachineTime t) { return static_cast<double>(t) / static_cast<double>(kUnitsPerSecond); }
