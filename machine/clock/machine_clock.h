// The machine's one clock. It advances only while the show waits; computing
// takes no machine time, so every run presents the same frames on any host.
#pragma once

#include <cstdint>

#include "machine/machine_time.h"

// Starts the clock at a time of day (units since midnight); the show starts
// at machine time 0 and refresh 0 begins there.
void ResetMachineClock(MachineTime startTimeOfDay);
// Wall-clock pacing: each wait also sleeps until the host's steady clock
// reaches the machine time it moves to. Off = run as fast as the host can.
void SetRealTimePacing(bool on);
bool RealTimePacing();
// How fast the pacing runs against the wall clock, in quarters of real time
// (1: a quarter, 4: real time, 8: twice). The machine's time and frames are
// the same at any speed; only the host's sleeps stretch or shrink. The wall
// clock goes on from the machine time now. Kept over power-on.
constexpr int kRealTimeQuarters = 4;
void SetPaceQuarters(int quarters);
int PaceQuarters();

MachineTime MachineNow();  // units since the show started
double MachineSeconds();   // the same, in seconds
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
void AdvanceClockTo(MachineTime target);

// Refreshes before `frame` are neither presented nor paced: the machine runs
// silently ahead, and the wall clock picks up from `frame` when it comes.
// With `seek`, the viewer is told it arrived there by a seek.
void RunSilentlyTo(int64_t frame, bool seek);
bool RunningSilently();
// The show ends (as after its farewell) instead of presenting this refresh
// or any later one: the end of a clip. -1: no such end. Kept over power-on.
void EndShowAtFrame(int64_t frame);
// Served after every refresh the clock presents, with its number: the
// viewer's controls hook in here (a pause holds the show inside it). nullptr:
// nothing. Kept over power-on. Returns the service it replaces.
using RefreshService = void (*)(int64_t frame);
RefreshService SetRefreshService(RefreshService service);
// The wall clock goes on from the refresh `frame` as if it began now: after
// a pause the show neither rushes to catch up nor skips.
void ContinuePacingFrom(int64_t frame);
