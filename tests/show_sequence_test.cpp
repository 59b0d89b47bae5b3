// Whole-show runs on the machine clock: the timeline, its fades and pacing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/command_line.h"
#include "app/run_show.h"
#include "palette/picture_files.h"
#include "present/common/frame_checksum.h"
#include "run_program.h"
#include "show/sections.h"
#include "show/show_length.h"
#include "test_machine.h"

namespace {
constexpr double kTick = 65536.0 / 1193182.0;

struct WatchedRun {
  int status = -1;
  bool requested = true;
  std::vector<uint32_t> checksums;
  std::vector<std::array<uint8_t, 768>> dacs;
  std::vector<std::string> sectionNames;
  std::map<std::string, long long> sectionFrames;  // each section's first frame
};

// Plays the whole show in a copy of the data folder.
void PlayShow(WatchedRun& run) {
  ShowFolder folder("show");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  ResetShowState(kNoon);
  RecordingObserver seen;
  seen.onFrame = [&](const Frame& f) {
    run.checksums.push_back(FrameChecksum(f));
    std::array<uint8_t, 768> dac;
    std::copy(f.dac, f.dac + 768, dac.begin());
    run.dacs.push_back(dac);
  };
  try {
    ShowSequence();
  } catch (const ProgramExit& e) {
    run.status = e.status;
    run.requested = e.requested;
  }
  std::filesystem::current_path(old);
  for (const SectionStart& s : seen.sections) {
    run.sectionNames.push_back(s.name);
    run.sectionFrames[s.name] = s.firstFrame;
  }
}

class WholeShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new WatchedRun;
    PlayShow(*run_);
  }
  static void TearDownTestSuite() { delete run_; }
  static WatchedRun* run_;
};
WatchedRun* WholeShow::run_ = nullptr;
}  // namespace

TEST_F(WholeShow, RunsEverySectionInOrderAndEndsWithStatusZero) {
  EXPECT_EQ(run_->status, 0);
  EXPECT_FALSE(run_->requested);
  EXPECT_EQ(run_->sectionNames, SectionNames());
  EXPECT_EQ(static_cast<int64_t>(run_->checksums.size()), kShowFrames);
  // The table of section starts the seek bar's marks, the chapters and a
  // clip's progress line count on, in the order of the sections.
  ASSERT_EQ(std::size(kSectionMarks), SectionNames().size());
  for (size_t i = 0; i < SectionNames().size(); ++i) {
    EXPECT_EQ(kSectionMarks[i].name, SectionNames()[i]);
    EXPECT_EQ(run_->sectionFrames[SectionNames()[i]], kSectionMarks[i].firstFrame) << SectionNames()[i];
  }
  EXPECT_EQ(ExpectedFrames("tunnel", "message", std::nullopt),
            kSectionMarks[8].firstFrame - kSectionMarks[6].firstFrame);
  EXPECT_EQ(ExpectedFrames("", "", std::nullopt), kShowFrames);
  // --to=00:10.00 ends at the first refresh at or after 10 s.
  EXPECT_EQ(ExpectedFrames("", "", 10 * kUnitsPerSecond), (10 * kUnitsPerSecond + kRefreshUnits - 1) / kRefreshUnits);
}

TEST_F(WholeShow, OpeningFadesThroughTheGreyRampOneStepPerTick) {
  // Entry 255 of the grey ramp is 63, so it shows the fade level itself.
  const long long begin = run_->sectionFrames["opening"], end = run_->sectionFrames["logo"];
  std::vector<std::pair<int, int>> runs;  // level, frames shown
  for (long long f = begin; f < end; ++f) {
    const int level = run_->dacs[f][255 * 3];
    if (runs.empty() || runs.back().first != level) runs.push_back({level, 0});
    ++runs.back().second;
  }
  ASSERT_EQ(runs.size(), 127u);  // 0..63 then 62..0; 63 lasts two steps
  for (int i = 0; i < 127; ++i) EXPECT_EQ(runs[i].first, i <= 63 ? i : 126 - i) << i;
  // A tick lasts 3.85 refreshes; the first run also holds the picture load.
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    const int expected = runs[i].first == 63 ? 2 : 1;
    EXPECT_NEAR(runs[i].second, expected * kTick * 70.086, 1.0) << "level " << runs[i].first;
  }
}

TEST_F(WholeShow, MessageIsHeldTenSecondsAtFullLevel) {
  const long long begin = run_->sectionFrames["message"], end = run_->sectionFrames["torus-4"];
  const auto& full = run_->dacs[begin + 64 * 4];  // well inside the hold
  int held = 0;
  for (long long f = begin; f < end; ++f) held += run_->dacs[f] == full;
  // The last fade-in step, the ten seconds, and the first fade-out step.
  const double seconds = held / 70.086;
  EXPECT_GT(seconds, 10 + 2 * kTick - 0.03);
  EXPECT_LT(seconds, 10 + 4 * kTick + 0.03);
}

TEST_F(WholeShow, EveryRunGivesTheSameFrames) {
  WatchedRun second;
  PlayShow(second);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.checksums, run_->checksums);
  EXPECT_EQ(second.sectionFrames, run_->sectionFrames);
}

// A clip's end as a show time is measured against the show itself: the
// tunnel's first refresh is 2572 (00:36.69) and the last one 7255, so the
// show ends at 01:43.52, at noon; from midnight the ticks fall otherwise.
TEST(ClipEnd, ATimeAtOrBeforeTheStartOrPastTheEndIsNamed) {
  constexpr MachineTime kMidnight = 0;
  const struct {
    const char* from;
    const char* to;
    MachineTime startTime;
    const char* problem;  // "" for a clip that plays
  } cases[] = {
      {"", "00:00", kNoon, "--to=00:00.00 does not come after the show's start"},
      {"", "00:00.01", kNoon, ""},
      {"tunnel", "00:10", kNoon, "--to=00:10.00 does not come after --from=tunnel, which begins at 00:36.69"},
      {"tunnel", "00:36.69", kNoon, "--to=00:36.69 does not come after --from=tunnel, which begins at 00:36.69"},
      {"tunnel", "00:36.70", kNoon, ""},
      {"farewell", "01:30", kNoon, "--to=01:30.00 does not come after --from=farewell, which begins at 01:33.47"},
      {"", "01:43.52", kNoon, ""},
      {"", "01:43.53", kNoon, "--to=01:43.53 is past the show's end: the show ends at 01:43.52"},
      {"tunnel", "99:00", kNoon, "--to=99:00.00 is past the show's end: the show ends at 01:43.52"},
      {"", "01:43.70", kMidnight, ""},
      {"", "01:43.71", kMidnight, "--to=01:43.71 is past the show's end: the show ends at 01:43.70"},
  };
  ShowFolder folder("clip-end");
  SetDataFolder(folder.path.string());
  for (const auto& c : cases) {
    CommandLine options;
    options.fromSection = c.from;
    options.toTime = ParseShowTime(c.to);
    EXPECT_EQ(ClipEndProblem(options, c.startTime), c.problem) << "--from=" << c.from << " --to=" << c.to;
  }
  SetDataFolder("");
}

TEST(ClipEnd, AnErrorReportBeforeItIsKnownLeavesItToThePlay) {
  ShowFolder folder("clip-end-damaged");
  std::filesystem::resize_file(folder.path / "dat" / "msg.bsv", 100);
  SetDataFolder(folder.path.string());
  CommandLine options;
  // The message picture fails long before the end.
  options.toTime = ParseShowTime("99:00");
  EXPECT_EQ(ClipEndProblem(options, kNoon), "");
  // The tunnel comes before it, so a time before the tunnel is still known to be.
  options.fromSection = "tunnel";
  options.toTime = ParseShowTime("00:10");
  EXPECT_NE(ClipEndProblem(options, kNoon), "");
  SetDataFolder("");
}
