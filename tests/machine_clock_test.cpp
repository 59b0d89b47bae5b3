#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

#include "test_machine.h"

namespace {
constexpr double kTick = 65536.0 / 1193182.0;
constexpr double kRefresh = 800.0 * 449.0 / 25175000.0;

long long TimeOfDay(int h, int m, int s) { return ((h * 60LL + m) * 60 + s) * kUnitsPerSecond; }
}  // namespace

TEST(ReadClock, StepsOncePerTimerTickInHundredths) {
  ResetShowState(kNoon);
  std::set<int> steps;
  float last = ReadClock();
  for (int i = 0; i < 400; ++i) {
    AdvanceClockTo(MachineNow() + kUnitsPerSecond / 200);
    const float now = ReadClock();
    if (now != last) steps.insert(static_cast<int>(std::lround((now - last) * 100)));
    last = now;
  }
  EXPECT_EQ(steps, (std::set<int>{5, 6}));
}

TEST(ReadClock, GoesBackToZeroAtMidnight) {
  ResetShowState(TimeOfDay(23, 59, 59));
  EXPECT_GT(ReadClock(), 86398.0f);
  AdvanceClockTo(2 * kUnitsPerSecond);
  EXPECT_LT(ReadClock(), 1.1f);
}

TEST(WaitSeconds, ShortWaitEndsAtTheNextTick) {
  ResetShowState(kNoon);
  WaitSeconds(0.01f);  // aligns with a tick
  const double start = MachineSeconds();
  for (int i = 0; i < 64; ++i) WaitSeconds(0.01f);
  EXPECT_NEAR(MachineSeconds() - start, 64 * kTick, 1e-6);
}

TEST(WaitSeconds, LongWaitLastsItsTimePlusLessThanAStep) {
  const long long starts[] = {kNoon, TimeOfDay(23, 59, 55), TimeOfDay(0, 0, 0), TimeOfDay(7, 13, 2) + 12345};
  for (long long start : starts) {
    ResetShowState(start);
    WaitSeconds(10);
    EXPECT_GT(MachineSeconds(), 10.0 - kTick) << start;  // the first reading is up to a tick old
    EXPECT_LT(MachineSeconds(), 10.0 + kTick) << start;
  }
}

TEST(ClockPassed, CountsAcrossMidnight) {
  ResetShowState(TimeOfDay(23, 59, 58));
  const float t = ReadClock();
  AdvanceClockTo(3 * kUnitsPerSecond);  // now just after midnight
  EXPECT_TRUE(ClockPassed(t, 2.5f));
  EXPECT_FALSE(ClockPassed(t, 4.0f));
}

TEST(WaitRetrace, ReturnsOncePerRetraceAndPacesToTheRefresh) {
  ResetShowState(kNoon);
  WaitRetrace();  // inside refresh 0's retrace: at once
  EXPECT_EQ(MachineNow(), 0);
  WaitRetrace();
  EXPECT_EQ(MachineNow(), kRefreshUnits);
  for (int i = 0; i < 70; ++i) WaitRetrace();
  EXPECT_EQ(MachineNow(), 71 * kRefreshUnits);
  EXPECT_NEAR(MachineSeconds(), 71 * kRefresh, 1e-9);
}

TEST(WaitRetrace, ReturnsAtOnceWhenAnotherWaitEndedInARetrace) {
  ResetShowState(kNoon);
  AdvanceClockTo(5 * kRefreshUnits + kRetraceUnits / 2);
  WaitRetrace();
  EXPECT_EQ(MachineNow(), 5 * kRefreshUnits + kRetraceUnits / 2);
  AdvanceClockTo(5 * kRefreshUnits + kRetraceUnits);  // just past the retrace
  WaitRetrace();
  EXPECT_EQ(MachineNow(), 6 * kRefreshUnits);
}

TEST(Refresh, EveryRefreshIsPresentedOnceInOrder) {
  ResetShowState(kNoon);
  RecordingObserver seen;
  std::vector<long long> numbers;
  seen.onFrame = [&](const Frame& f) {
    numbers.push_back(f.number);
    EXPECT_EQ(f.time, f.number * kRefreshUnits);
  };
  WaitSeconds(10);
  WaitRetrace();
  ASSERT_FALSE(numbers.empty());
  for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<long long>(i));
  EXPECT_EQ(NextFrameNumber(), static_cast<long long>(numbers.size()));
  EXPECT_NEAR(static_cast<double>(numbers.size()), MachineSeconds() / kRefresh + 1, 1.0);
}

TEST(Refresh, EveryWaitPollsForInputEvenWhenNoFrameIsDue) {
  ResetShowState(kNoon);
  RecordingObserver seen;
  AdvanceClockTo(kRetraceUnits / 2);  // inside refresh 0's retrace, frame 0 shown
  const struct {
    const char* name;
    std::function<void()> wait;
    bool frameDue;
  } waits[] = {
      {"retrace already begun", [] { WaitRetrace(); }, false},
      {"within one refresh", [] { AdvanceClockTo(MachineNow() + kRetraceUnits); }, false},
      {"a timed wait", [] { WaitSeconds(0.01f); }, true},
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.name);
    const int frames = seen.frames, polls = seen.polls;
    w.wait();
    EXPECT_GT(seen.polls, polls);
    if (!w.frameDue) {
      EXPECT_EQ(seen.frames, frames) << "no frame was due";
    }
  }
}

TEST(Refresh, AFrameShowsTheScreenAsItIsDuringTheWait) {
  ResetShowState(kNoon);
  RecordingObserver seen;
  std::vector<uint8_t> firstPixel;
  seen.onFrame = [&](const Frame& f) { firstPixel.push_back(f.pixels[0]); };
  VideoMemory[0] = 1;
  WaitRetrace();  // refresh 0, at once
  VideoMemory[0] = 2;
  WaitRetrace();  // refresh 1
  VideoMemory[0] = 3;
  WaitRetrace();
  EXPECT_EQ(firstPixel, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(StopRequest, EndsTheProgramAtTheNextWait) {
  ResetShowState(kNoon);
  RequestStop(130);
  try {
    WaitSeconds(1);
    FAIL() << "the wait went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 130);
    EXPECT_TRUE(e.requested);
  }
  EXPECT_NO_THROW(WaitSeconds(0.01f));
}

// The show draws only between waits: a refresh counts as a repeat exactly
// when it comes in the same wait as the one before it.
TEST(Present, RefreshesOfOneWaitAfterTheFirstAreRepeats) {
  ResetShowState(kNoon);
  RecordingObserver seen;
  std::vector<std::pair<int64_t, bool>> frames;
  seen.onFrame = [&](const Frame& f) { frames.emplace_back(f.number, f.sameAsPrevious); };
  WaitSeconds(0.2f);  // several refreshes in one wait
  const size_t firstWait = frames.size();
  ASSERT_GE(firstWait, 3u);
  WaitRetrace();  // the show may have drawn since: a new picture
  WaitRetrace();
  AdvanceClockTo(MachineNow() + 3 * kRefreshUnits);
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool firstOfItsWait = i == 0 || i == firstWait || i == firstWait + 1 || i == firstWait + 2;
    EXPECT_EQ(frames[i].second, !firstOfItsWait) << "refresh " << frames[i].first;
    if (i > 0) {
      EXPECT_EQ(frames[i].first, frames[i - 1].first + 1);
    }
  }
}

// Paced, a stretch of machine time lasts that long on the wall clock divided
// by the speed, from the moment the speed changes.
TEST(Pacing, EachSpeedStretchesTheWallTimeAndNotTheMachineTime) {
  using Wall = std::chrono::steady_clock;
  const struct {
    int quarters;
    double machineSeconds;
  } cases[] = {{1, 0.05}, {2, 0.1}, {4, 0.2}, {8, 0.4}};
  for (const auto& c : cases) {
    ResetShowState(kNoon);
    SetRealTimePacing(true);
    AdvanceClockTo(kUnitsPerSecond / 10);  // at real time, then the speed changes on from here
    SetPaceQuarters(c.quarters);
    const auto start = Wall::now();
    AdvanceClockTo(MachineNow() + static_cast<MachineTime>(c.machineSeconds * kUnitsPerSecond));
    const double wall = std::chrono::duration<double>(Wall::now() - start).count();
    SetRealTimePacing(false);
    SetPaceQuarters(kRealTimeQuarters);
    const double due = c.machineSeconds * 4 / c.quarters;  // 0.2 s of wall time in every case
    EXPECT_GE(wall, due - 0.02) << c.quarters << " quarters";
    // Well short of the next speed's time, with room for a loaded host.
    EXPECT_LT(wall, 1.5 * due) << c.quarters << " quarters";
  }
}
