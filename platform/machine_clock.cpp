#include "platform/machine_clock.h"

#include <chrono>

#include "platform/dac_ports.h"
#include "platform/host_sleep.h"
#include "platform/machine_observer.h"
#include "platform/program_exit.h"
#include "platform/video_memory.h"

namespace {
using WallClock = std::chrono::steady_clock;

int64_t startTimeOfDay = 0;     // units since midnight at machine time 0
int64_t now = 0;                // units since the show started
int64_t nextFrame = 0;          // first refresh not yet presented
int64_t lastRetraceReturned = -1;
bool realTime = false;
WallClock::time_point wallStart;
MachineObserver* observer = nullptr;

// A host that falls further behind than this (suspended, swapped out) shifts
// the wall-clock origin instead of rushing through the missed frames.
constexpr auto kMaxLag = std::chrono::milliseconds(100);

WallClock::time_point WallTimeOf(int64_t units) {
  // Split to keep the conversion to nanoseconds inside 64 bits.
  const int64_t seconds = units / kUnitsPerSecond;
  const int64_t rest = units % kUnitsPerSecond;
  const auto ns = std::chrono::nanoseconds(
      seconds * 1000000000LL + static_cast<int64_t>(static_cast<__int128>(rest) * 1000000000 / kUnitsPerSecond));
  return wallStart + ns;
}

void PaceTo(int64_t units) {
  if (!realTime) return;
  const auto due = WallTimeOf(units);
  const auto wall = WallClock::now();
  if (wall < due) {
    HostSleepUntil(due);
  } else if (wall - due > kMaxLag) {
    wallStart += wall - due;
  }
}

void Present(int64_t frame) {
  if (observer == nullptr) return;
  Frame f;
  f.number = frame;
  f.seconds = static_cast<double>(frame * kRefreshUnits) / static_cast<double>(kUnitsPerSecond);
  f.mode = CurrentScreenMode;
  f.pixels = VideoMemory;
  f.dac = DacRegisters;
  f.text = TextScreen;
  observer->OnRefresh(f);
}

// Every refresh that has begun by machine time `until` is shown once, with
// the screen as it is now: nothing changes while the machine waits.
void PresentFramesUpTo(int64_t until) {
  while (nextFrame * kRefreshUnits <= until) {
    PaceTo(nextFrame * kRefreshUnits);
    now = std::max(now, nextFrame * kRefreshUnits);
    Present(nextFrame++);
    CheckStopRequest();
  }
}

int64_t TimeOfDay() { return (startTimeOfDay + now) % kDayUnits; }

// Time since the start at which the next timer tick falls. Ticks count from
// midnight, so the day's last tick is followed by one at midnight itself.
int64_t NextTickTime() {
  const int64_t tod = TimeOfDay();
  const int64_t next = std::min((tod / kTickUnits + 1) * kTickUnits, kDayUnits);
  return now + (next - tod);
}
}  // namespace

void SetMachineObserver(MachineObserver* o) { observer = o; }
MachineObserver* CurrentMachineObserver() { return observer; }

void ResetMachineClock(int64_t startTimeOfDayUnits) {
  startTimeOfDay = ((startTimeOfDayUnits % kDayUnits) + kDayUnits) % kDayUnits;
  now = 0;
  nextFrame = 0;
  lastRetraceReturned = -1;
  wallStart = WallClock::now();
}

void SetRealTimePacing(bool on) {
  // Whatever ran unpaced so far, the wall clock now follows from here.
  if (on && !realTime) wallStart = WallClock::now() - (WallTimeOf(now) - wallStart);
  realTime = on;
}

bool RealTimePacing() { return realTime; }

int64_t MachineNow() { return now; }
double MachineSeconds() { return static_cast<double>(now) / static_cast<double>(kUnitsPerSecond); }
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

void AdvanceClockTo(int64_t target) {
  CheckStopRequest();
  if (target < now) target = now;
  PresentFramesUpTo(target);
  PaceTo(target);
  now = target;
}

void WaitSeconds(float d) {
  PresentFramesUpTo(now);
  const float t = ReadClock();
  while (!ClockPassed(t, d)) AdvanceClockTo(NextTickTime());
}

void WaitRetrace() {
  PresentFramesUpTo(now);
  const int64_t refresh = now / kRefreshUnits;
  if (InRetrace() && lastRetraceReturned != refresh) {
    lastRetraceReturned = refresh;
    CheckStopRequest();
    return;
  }
  AdvanceClockTo((refresh + 1) * kRefreshUnits);
  lastRetraceReturned = refresh + 1;
}
