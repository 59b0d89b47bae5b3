// The viewer's controls on the machine itself: whatever is asked, every
// refresh shown is the refresh the unbroken show presents at that number.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "machine/clock/machine_clock.h"
#include "present/common/frame_checksum.h"
#include "run_program.h"
#include "show/show_player.h"
#include "test_machine.h"
#include "viewer/viewer_controls.h"

namespace {

struct Step {
  int64_t atFrame;  // when this refresh is presented (the next time, in script order)
  ViewerCommand command;
};

// Presses the scripted keys and notes everything shown.
class ScriptedViewer : public MachineObserver {
 public:
  explicit ScriptedViewer(std::vector<Step> script) : script_(std::move(script)) { SetMachineObserver(this); }
  ~ScriptedViewer() override { SetMachineObserver(nullptr); }

  void OnRefresh(const Frame& frame) override {
    shown.push_back(frame.number);
    checksums.push_back(FrameChecksum(frame));
    while (next_ < script_.size() && script_[next_].atFrame == frame.number)
      PushViewerCommand(script_[next_++].command);
  }
  void OnViewerEvent(const ViewerEvent& event) override {
    static const char* const kNames[] = {"pause", "resume", "seek", "keys", "speed", "end"};
    events.push_back(std::string(kNames[event.kind]) + " " + std::to_string(event.frame) +
                     (event.kind == ViewerEvent::SpeedChanged ? " " + SpeedName(event.paceQuarters) : ""));
  }
  bool Done() const { return next_ == script_.size(); }

  std::vector<int64_t> shown;
  std::vector<uint32_t> checksums;
  std::vector<std::string> events;

 private:
  std::vector<Step> script_;
  size_t next_ = 0;
};

int PlayInFolder(bool loop = false, PlayOptions options = {}) {
  ShowFolder folder("viewer");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  ResetViewerControls();
  options.startTimeOfDayUnits = kNoon;
  options.loop = loop;
  const int status = ExitStatusOf([&] { PlayShow(options); });
  std::filesystem::current_path(old);
  return status;
}

void Append(std::vector<int64_t>& to, int64_t first, int64_t last) {
  for (int64_t f = first; f <= last; ++f) to.push_back(f);
}

const std::map<int64_t, uint32_t>& UnbrokenShow() {
  static const std::map<int64_t, uint32_t> checksums = [] {
    ScriptedViewer viewer({});
    EXPECT_EQ(PlayInFolder(), 0);
    std::map<int64_t, uint32_t> byFrame;
    for (size_t i = 0; i < viewer.shown.size(); ++i) byFrame[viewer.shown[i]] = viewer.checksums[i];
    return byFrame;
  }();
  return checksums;
}

TEST(ViewerControls, EveryFrameShownAfterPausesStepsAndSeeksIsTheUnbrokenShowsFrame) {
  const auto& unbroken = UnbrokenShow();
  ASSERT_EQ(unbroken.size(), 7256u);
  // Sections in the unbroken show: logo 492, fire 1675, torus-2 2379.
  using C = ViewerCommand;
  ScriptedViewer viewer({
      {1000, C::PauseResume},
      {1000, C::StepForward},  // paused at 1000, then one on
      {1001, C::StepForward},
      {1002, C::StepBack},  // 1002, back to 1001
      {1001, C::StepBack},
      {1000, C::PauseResume},      // back to 1000, and play on
      {2000, C::SkipBack},         // 5 s back: 350 refreshes
      {1700, C::SkipForward},      // 5 s on, run silently ahead
      {2100, C::NextSection},      // torus-2, not reached before
      {2400, C::PreviousSection},  // the fire, before torus-2
      {1680, C::NextSection},      // torus-2 again, now known
      {2380, C::Restart},
      {10, C::NextSection},  // the logo
  });
  ASSERT_EQ(PlayInFolder(), 0);
  EXPECT_TRUE(viewer.Done());

  std::vector<int64_t> expected;
  Append(expected, 0, 1000);
  Append(expected, 1001, 1002);
  Append(expected, 1001, 1001);
  Append(expected, 1000, 2000);
  Append(expected, 1650, 1700);
  Append(expected, 2050, 2100);
  Append(expected, 2379, 2400);
  Append(expected, 1675, 1680);
  Append(expected, 2379, 2380);
  Append(expected, 0, 10);
  Append(expected, 492, 7255);
  ASSERT_EQ(viewer.shown, expected);
  for (size_t i = 0; i < viewer.shown.size(); ++i)
    ASSERT_EQ(viewer.checksums[i], unbroken.at(viewer.shown[i])) << "refresh " << viewer.shown[i] << ", shown " << i;
  EXPECT_EQ(viewer.events,
            (std::vector<std::string>{"pause 1000", "seek 1001", "seek 1000", "resume 1000", "seek 1650", "seek 2050",
                                      "seek 2379", "seek 1675", "seek 2379", "seek 0", "seek 492"}));
}

TEST(ViewerControls, StepsNeedAPauseAndNothingGoesBeforeTheStart) {
  using C = ViewerCommand;
  ScriptedViewer viewer({
      {5, C::StepForward},
      {5, C::StepBack},         // not paused: no effect
      {6, C::SkipBack},         // to the start, not before it
      {3, C::PreviousSection},  // already in the first section
      {2, C::PauseResume},
      {2, C::ShowKeys},
      {2, C::StepBack},
      {1, C::StepBack},
      {0, C::StepBack},
      {0, C::PauseResume},
  });
  ASSERT_EQ(PlayInFolder(), 0);
  std::vector<int64_t> expected;
  Append(expected, 0, 6);
  Append(expected, 0, 3);
  Append(expected, 0, 2);
  Append(expected, 1, 1);
  Append(expected, 0, 7255);
  ASSERT_GE(viewer.shown.size(), 16u);
  EXPECT_EQ(std::vector<int64_t>(viewer.shown.begin(), viewer.shown.begin() + 16),
            std::vector<int64_t>(expected.begin(), expected.begin() + 16));
  EXPECT_EQ(viewer.shown, expected);
  EXPECT_EQ(viewer.events,
            (std::vector<std::string>{"seek 0", "seek 0", "pause 2", "keys 2", "seek 1", "seek 0", "resume 0"}));
}

// The speed steps through 1/4x, 1/2x, 1x and 2x and holds at either end; it
// paces the machine and changes none of its frames, and lasts over seeks.
TEST(ViewerControls, SpeedKeysStepThroughTheSpeedsAndLeaveTheFramesAsTheyAre) {
  const auto& unbroken = UnbrokenShow();
  using C = ViewerCommand;
  std::vector<int> paceAt;
  struct Pace : ScriptedViewer {
    using ScriptedViewer::ScriptedViewer;
    std::vector<int>* paces;
    void OnViewerEvent(const ViewerEvent& event) override {
      ScriptedViewer::OnViewerEvent(event);
      paces->push_back(PaceQuarters());
    }
  } viewer({
      {100, C::Slower},
      {101, C::Slower},
      {102, C::Slower},  // 1/2x, 1/4x, and no slower
      {103, C::Faster},
      {104, C::Faster},
      {105, C::Faster},
      {106, C::Faster},    // 1/2x, 1x, 2x, and no faster
      {200, C::SkipBack},  // a replay keeps the speed
      {150, C::Slower},
  });
  viewer.paces = &paceAt;
  ASSERT_EQ(PlayInFolder(), 0);
  EXPECT_TRUE(viewer.Done());
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"speed 100 1/2x", "speed 101 1/4x", "speed 103 1/2x",
                                                     "speed 104 1x", "speed 105 2x", "seek 0", "speed 150 1x"}));
  EXPECT_EQ(paceAt, (std::vector<int>{2, 1, 2, 4, 8, 8, 4}));
  std::vector<int64_t> expected;
  Append(expected, 0, 200);
  Append(expected, 0, 7255);
  ASSERT_EQ(viewer.shown, expected);
  for (size_t i = 0; i < viewer.shown.size(); ++i)
    ASSERT_EQ(viewer.checksums[i], unbroken.at(viewer.shown[i])) << "refresh " << viewer.shown[i];
  ResetViewerControls();
  EXPECT_EQ(PaceQuarters(), kRealTimeQuarters) << "a fresh program plays at 1x";
}

// A seek bar's requests: any refresh, forward or back, and a speed.
TEST(ViewerControls, ASeekToAnyFrameShowsTheUnbrokenShowsFrameThere) {
  const auto& unbroken = UnbrokenShow();
  using C = ViewerCommand;
  struct Requests : ScriptedViewer {
    using ScriptedViewer::ScriptedViewer;
    void OnRefresh(const Frame& frame) override {
      ScriptedViewer::OnRefresh(frame);
      if (frame.number == 50 && !seekedOn) {
        seekedOn = true;
        PushViewerCommand(C::SeekToFrame, 2572);  // the tunnel's first frame, not reached yet
      } else if (frame.number == 2600 && !seekedBack) {
        seekedBack = true;
        PushViewerCommand(C::SeekToFrame, 985);
        PushViewerCommand(C::SetSpeed, 2);
        PushViewerCommand(C::SetSpeed, 3);  // no such speed
      } else if (frame.number == 1000 && !beyond) {
        beyond = true;
        PushViewerCommand(C::SeekToFrame, 7000);
      }
    }
    bool seekedOn = false, seekedBack = false, beyond = false;
  } viewer(std::vector<Step>{});
  ASSERT_EQ(PlayInFolder(), 0);
  std::vector<int64_t> expected;
  Append(expected, 0, 50);
  Append(expected, 2572, 2600);
  Append(expected, 985, 1000);
  Append(expected, 7000, 7255);
  ASSERT_EQ(viewer.shown, expected);
  for (size_t i = 0; i < viewer.shown.size(); ++i)
    ASSERT_EQ(viewer.checksums[i], unbroken.at(viewer.shown[i])) << "refresh " << viewer.shown[i];
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"seek 2572", "seek 985", "speed 985 1/2x", "seek 7000"}));
}

// A link to a moment starts there; a page's show holds its last picture at
// the end, and Home plays it again.
TEST(ViewerControls, AStartFrameAndTheEndHeldUntilTheViewerGoesBack) {
  const auto& unbroken = UnbrokenShow();
  struct AtEnd : ScriptedViewer {
    using ScriptedViewer::ScriptedViewer;
    void OnViewerEvent(const ViewerEvent& event) override {
      ScriptedViewer::OnViewerEvent(event);
      if (event.kind != ViewerEvent::AtEnd) return;
      // Going on from the end leaves it where it is; Home goes back.
      if (++ends == 1) {
        PushViewerCommand(ViewerCommand::SkipForward);
        PushViewerCommand(ViewerCommand::NextSection);
        PushViewerCommand(ViewerCommand::Restart);
      } else {
        RequestStop(0);
      }
    }
    int ends = 0;
  } viewer(std::vector<Step>{});
  PlayOptions options;
  options.startFrame = 6000;
  options.holdAtEnd = true;
  ASSERT_EQ(PlayInFolder(false, options), 0);
  std::vector<int64_t> expected;
  Append(expected, 6000, 7255);
  Append(expected, 0, 7255);
  ASSERT_EQ(viewer.shown, expected);
  for (size_t i = 0; i < viewer.shown.size(); ++i)
    ASSERT_EQ(viewer.checksums[i], unbroken.at(viewer.shown[i])) << "refresh " << viewer.shown[i];
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"end 7255", "seek 0", "end 7255"}));
}

TEST(ViewerControls, ALoopPlaysTheSameShowAgain) {
  const auto& unbroken = UnbrokenShow();
  int loops = 0;
  struct Counter : MachineObserver {
    int* loops;
    const std::map<int64_t, uint32_t>* unbroken;
    bool same = true;
    void OnRefresh(const Frame& frame) override {
      if (FrameChecksum(frame) != unbroken->at(frame.number)) same = false;
      // Ends the third time round, as a person at the kiosk would.
      if (frame.number == 7255 && ++*loops == 3) RequestStop(0);
    }
  } counter;
  counter.loops = &loops;
  counter.unbroken = &unbroken;
  SetMachineObserver(&counter);
  EXPECT_EQ(PlayInFolder(true), 0);
  SetMachineObserver(nullptr);
  EXPECT_EQ(loops, 3);
  EXPECT_TRUE(counter.same);
}

TEST(ViewerKeys, OneTableForEveryPresenter) {
  using C = ViewerCommand;
  const std::string nul(1, '\0');
  const struct {
    std::string key;
    std::optional<C> command;
  } cases[] = {
      {" ", C::PauseResume},
      {".", C::StepForward},
      {",", C::StepBack},
      {nul + "\x4D", C::SkipForward},
      {nul + "\x4B", C::SkipBack},
      {nul + "\x51", C::NextSection},
      {"n", C::NextSection},
      {nul + "\x49", C::PreviousSection},
      {"p", C::PreviousSection},
      {nul + "\x47", C::Restart},
      {"?", C::ShowKeys},
      {nul + "\x3B", C::ShowKeys},
      {"<", C::Slower},
      {">", C::Faster},
      {"q", std::nullopt},
      {"\r", std::nullopt},
      {nul + "\x48", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerCommandForKey(c.key), c.command) << testing::PrintToString(c.key);
  const std::string text = ViewerKeysText("  ");
  for (const char* key : {"Space", "Right", "Page Down, n", "Home", "<", ">", "?, F1", "Esc", "Ctrl+F5"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

}  // namespace
