// The machine's one clock. It advances only while the show waits; computing
// takes no machine time, so every run presents the same frames on any host.
//
// Two crystals drive the PC: the 1,193,182 Hz timer (one tick every 65,536
// counts, the time-of-day resolution) and the 25.175 MHz VGA dot clock (one
// refresh every 800 x 449 dots, 70.086 Hz). Time is counted exactly in units
// of 1 / (1,193,182 x 25,175,000) s, so both periods are whole numbers.
#pragma once

#include <cstdint>

constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kDotClockHz = 25175000;
constexpr int64_t kUnitsPerSecond = kTimerHz * kDotClockHz;
constexpr int64_t kTickUnits = 65536 * kDotClockHz;
constexpr int64_t kRefreshUnits = 800 * 449 * kTimerHz;
constexpr int64_t kRetraceUnits = 800 * 2 * kTimerHz;  // retrace bit on for 2 of 449 lines
constexpr int64_t kDayUnits = 86400 * kUnitsPerSecond;

// Starts the clock at a time of day (units since midnight); the show starts
// at machine time 0 and refresh 0 begins there.
void ResetMachineClock(int64_t startTimeOfDayUnits);
// Wall-clock pacing: each wait also sleeps until the host's steady clock
// reaches the machine time it moves to. Off = run as fast as the host can.
void SetRealTimePacing(bool on);
bool RealTimePacing();

int64_t MachineNow();     // units since the show started
double MachineSeconds();  // the same, in seconds
// Index of the next refresh to be presented: frames are numbered from 0.
int64_t NextFrameNumber();
bool InRetrace();

// Time of day of the last timer tick, in whole hundredths, as seconds since
// midnight in single precision; returns to 0 at midnight.
float ReadClock();
// The timed-loop test: start + duration < ReadClock(). A reading that has
// passed midnight since `start` counts as the next day's, so a wait that
// spans midnight still ends after its duration.
bool ClockPassed(float start, float duration);

// Busy wait on the clock: ends at the first reading past ReadClock() + d.
void WaitSeconds(float d);
// Returns at once inside a retrace no earlier WaitRetrace returned in;
// otherwise moves the clock to the start of the next retrace.
void WaitRetrace();
// Moves the clock to `target` (units since start), presenting every refresh
// on the way. The one primitive every wait is built on.
void AdvanceClockTo(int64_t target);
