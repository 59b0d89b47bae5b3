// The gate that holds frames back while the show runs unpaced up to the
// section the viewer asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/clock/machine_clock.h"
#include "show/start_section_gate.h"
#include "test_frame.h"

namespace {
// Notes every event it is given, in order.
struct EventLog : MachineObserver {
  explicit EventLog(std::vector<std::string>* log) : events(log) {}
  void OnRefresh(const Frame& f) override { events->push_back("frame " + std::to_string(f.number)); }
  void OnSection(const SectionStart& s) override { events->push_back("section " + s.name); }
  void OnErrorReport(const ErrorReport& r) override { events->push_back("error " + r.message); }
  void PollInput() override { events->push_back("poll"); }
  // Not owned: the vector must outlive the log, and a test reads it directly once the events are
  // in.
  std::vector<std::string>* events;
};

// Frames made here differ in their number alone, which is what the log records, so a held frame
// shows up as a missing number.
Frame FrameNumber(const TestFrame& pixels, int64_t n) {
  Frame f = pixels.View();
  f.number = n;
  return f;
}
}  // namespace

TEST(StartSectionGate, StartingAtASectionHoldsFramesButNotInputOrSections) {
  std::vector<std::string> log;
  EventLog presenters(&log);
  StartSectionGate out(presenters, "tunnel", true);
  const TestFrame pixels;
  // Building the gate has already turned pacing off, before any event reaches it.
  EXPECT_FALSE(RealTimePacing()) << "unseen frames need no pacing";
  out.OnSection({"fire", 0, 0});
  out.OnRefresh(FrameNumber(pixels, 0));
  out.PollInput();
  // Frame 1 starts one refresh in, hence kRefreshUnits. The section must be announced before its
  // first frame, or the gate would still hold that frame back.
  out.OnSection({"tunnel", 1, kRefreshUnits});
  EXPECT_TRUE(RealTimePacing()) << "paced from the chosen section on";
  // Pacing is global state, so it is cleared here rather than left on for later tests.
  SetRealTimePacing(false);
  out.OnRefresh(FrameNumber(pixels, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"section fire", "poll", "section tunnel", "frame 1"}));
}

TEST(StartSectionGate, AnErrorReportBeforeTheChosenSectionIsShown) {
  std::vector<std::string> log;
  EventLog presenters(&log);
  StartSectionGate out(presenters, "farewell", true);
  const TestFrame pixels;
  out.OnRefresh(FrameNumber(pixels, 0));
  // No section is ever announced here, so the report alone opens the gate: frame 0 stays held,
  // frame 1 passes.
  out.OnErrorReport({"File not found", "dat/1.bsv", "File not found in module TARNWICK at address 0F2C:0131"});
  EXPECT_TRUE(RealTimePacing()) << "a report is read at the pace it is shown";
  SetRealTimePacing(false);
  out.OnRefresh(FrameNumber(pixels, 1));
  out.PollInput();
  EXPECT_EQ(log, (std::vector<std::string>{"error File not found", "frame 1", "poll"}));
}
