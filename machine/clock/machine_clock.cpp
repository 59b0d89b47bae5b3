#include "machine/clock/machine_clock.h"

#include <chrono>
#include <cmath>

#include "machine/bus/io_ports.h"
#include "machine/clock/host_sleep.h"
#include "machine/frame_output.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "machine/vga/input_status_port.h"

namespace {
using WallClock = std::chrono::steady_clock;

MachineTime startTimeOfDay = 0;  // units since midnight at machine time 0
MachineTime now = 0;             // units since the show started
int64_t nextFrame = 0;           // first refresh not yet presented
int64_t lastRetraceReturned = -1;
bool realTime = false;
int paceQuarters = kRealTimeQuarters;
int64_t silentUntil = 0;  // first refresh presented after a silent run
bool silent = false;
bool silentSeek = false;
// Whether the show may have drawn since the last refresh was presented.
// Refreshes presented within one wait show the same picture: the show only
// draws between waits.
bool showRanSincePresent = true;
int64_t endFrame = -1;
RefreshService refreshService = nullptr;
WallClock::time_point wallStart;

// A host that falls further behind than this (suspended, swapped out) shifts
// the wall-clock origin instead of rushing through the missed frames.
constexpr auto kMaxLag = std::chrono::milliseconds(100);

// The wall time at which machine time `units` is due, at the pace set.
WallClock::time_point WallTimeOf(MachineTime units) {
  // Whole seconds exactly; the part of a second in double precision, far
  // finer than any sleep, so a day of units times 10^9 never needs more
  // than 64 bits.
  const int64_t whole = units / kUnitsPerSecond;
  const double part = static_cast<double>(units % kUnitsPerSecond) / static_cast<double>(kUnitsPerSecond);
  const int64_t ns = (whole * 1000000000LL + std::llround(part * 1e9)) * kRealTimeQuarters / paceQuarters;
  return wallStart + std::chrono::nanoseconds(ns);
}

void PaceTo(MachineTime units) {
  if (!realTime || silent) return;
  const auto due = WallTimeOf(units);
  const auto wall = WallClock::now();
  if (wall < due) {
    HostSleepUntil(due);
  } else if (wall - due > kMaxLag) {
    wallStart += wall - due;
  }
}

// Refreshes presented within one wait show the same picture: the show only
// draws between waits.
void Present(int64_t frame) {
  const bool same = !showRanSincePresent;
  showRanSincePresent = false;
  PresentFrame(frame, same);
}

// Every wait gives whoever watches the chance to pass on keys and stops.
void PollInput() {
  PollObserverInput();
  CheckStopRequest();
}

// Every refresh that has begun by machine time `until` is shown once, with
// the screen as it is now: nothing changes while the machine waits.
void PresentFramesUpTo(MachineTime until) {
  while (nextFrame * kRefreshUnits <= until) {
    const int64_t frame = nextFrame;
    if (frame == endFrame) EndProgram(0);
    now = std::max(now, frame * kRefreshUnits);
    if (silent && frame < silentUntil) {
      ++nextFrame;
      PollInput();
      continue;
    }
    if (silent) {
      silent = false;
      ContinuePacingFrom(frame);
      MachineObserver* observer = CurrentMachineObserver();
      if (silentSeek && observer != nullptr) observer->OnViewerEvent({ViewerEvent::Seeked, frame, paceQuarters});
    }
    PaceTo(frame * kRefreshUnits);
    Present(nextFrame++);
    PollInput();
    if (refreshService != nullptr) refreshService(frame);
  }
}

MachineTime TimeOfDay() { return (startTimeOfDay + now) % kDayUnits; }

// Time since the start at which the next timer tick falls. Ticks count from
// midnight, so the day's last tick is followed by one at midnight itself.
MachineTime NextTickTime() {
  const MachineTime tod = TimeOfDay();
  const MachineTime next = std::min((tod / kTickUnits + 1) * kTickUnits, kDayUnits);
  return now + (next - tod);
}
}  // namespace

void ResetMachineClock(MachineTime startTimeOfDayUnits) {
  startTimeOfDay = ((startTimeOfDayUnits % kDayUnits) + kDayUnits) % kDayUnits;
  now = 0;
  nextFrame = 0;
  lastRetraceReturned = -1;
  silent = false;
  showRanSincePresent = true;
  wallStart = WallClock::now();
}

void RunSilentlyTo(int64_t frame, bool seek) {
  silent = frame > nextFrame || (frame == nextFrame && seek);
  silentUntil = frame;
  silentSeek = seek;
}

bool RunningSilently() { return silent; }

void EndShowAtFrame(int64_t frame) { endFrame = frame; }

RefreshService SetRefreshService(RefreshService service) {
  const RefreshService previous = refreshService;
  refreshService = service;
  return previous;
}

void ContinuePacingFrom(int64_t frame) {
  if (realTime) wallStart = WallClock::now() - (WallTimeOf(frame * kRefreshUnits) - wallStart);
}

void SetRealTimePacing(bool on) {
  // Whatever ran unpaced so far, the wall clock now follows from here.
  if (on && !realTime) wallStart = WallClock::now() - (WallTimeOf(now) - wallStart);
  realTime = on;
}

bool RealTimePacing() { return realTime; }

void SetPaceQuarters(int quarters) {
  if (quarters < 1 || quarters == paceQuarters) return;
  // The machine time now stays due now: the show neither jumps nor stalls.
  const auto due = WallTimeOf(now);
  paceQuarters = quarters;
  wallStart += due - WallTimeOf(now);
}

int PaceQuarters() { return paceQuarters; }

MachineTime MachineNow() { return now; }
double MachineSeconds() { return SecondsOf(now); }
int64_t NextFrameNumber() { return nextFrame; }

bool InRetrace() { return now % kRefreshUnits < kRetraceUnits; }

float ReadClock() {
  const int64_t tick = TimeOfDay() / kTickUnits;
  // The operating system turns the tick count into hundredths of a second.
  const int64_t hundredths = tick * 65536 * 100 / kTimerHz;
  return static_cast<float>(static_cast<long double>(hundredths) / 100.0L);
}

bool ClockPassed(float start, float duration) {
  long double reading = ReadClock();
  // The reading went back to 0 at midnight: count it as the next day's.
  if (reading < static_cast<long double>(start) - 43200.0L) reading += 86400.0L;
  return static_cast<long double>(start) + static_cast<long double>(duration) < reading;
}

namespace {
void AdvanceTo(MachineTime target) {
  PollInput();
  if (target < now) target = now;
  PresentFramesUpTo(target);
  PaceTo(target);
  now = target;
}

// Marks the moment a wait hands the machine back to the show, however it ends.
struct BackToShow {
  ~BackToShow() { showRanSincePresent = true; }
};
}  // namespace

void AdvanceClockTo(MachineTime target) {
  const BackToShow back;
  AdvanceTo(target);
}

void WaitSeconds(float d) {
  const BackToShow back;
  PresentFramesUpTo(now);
  const float t = ReadClock();
  while (!ClockPassed(t, d)) AdvanceTo(NextTickTime());
}

void WaitRetrace() {
  const BackToShow back;
  PresentFramesUpTo(now);
  const int64_t refresh = now / kRefreshUnits;
  // Polled where the show's programmers polled it: bit 3 of the input-status port.
  const bool retrace = (PortIn(kInputStatusPort) & kRetraceBit) != 0;
  if (retrace && lastRetraceReturned != refresh) {
    lastRetraceReturned = refresh;
    PollInput();
    return;
  }
  AdvanceTo((refresh + 1) * kRefreshUnits);
  lastRetraceReturned = refresh + 1;
}
