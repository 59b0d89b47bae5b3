// The fan-out that hands every machine event to all presenters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "present/common/presenter_fanout.h"
#include "test_frame.h"

namespace {
// Notes every event it is given, in order.
struct EventLog : MachineObserver {
  // The log is borrowed and must outlive this object. The two flags are fixed answers for
  // Interactive and Finish, so a test can pose as a window or as a failing recording.
  explicit EventLog(std::vector<std::string>* log, bool interactive = false, bool finishes = true)
      : log_(log), interactive_(interactive), finishes_(finishes) {}
  void OnRefresh(const Frame& f) override { log_->push_back("frame " + std::to_string(f.number)); }
  void OnSection(const SectionStart& s) override { log_->push_back("section " + s.name); }
  void OnErrorReport(const ErrorReport& r) override { log_->push_back("error " + r.message); }
  void PollInput() override { log_->push_back("poll"); }
  bool Interactive() const override { return interactive_; }
  bool Finish(const ShowEnd& end) override {
    log_->push_back("finish " + std::to_string(end.status));
    return finishes_;
  }

 private:
  std::vector<std::string>* log_;
  bool interactive_, finishes_;
};

// Only the number matters to these tests, as EventLog notes nothing else of a frame.
Frame FrameNumber(const TestFrame& pixels, int64_t n) {
  Frame f = pixels.View();
  f.number = n;
  return f;
}
}  // namespace

TEST(PresenterFanOut, EveryPresenterHearsEveryEventAndAnyFailedFinishCounts) {
  // Declared before the fan-out, so the logs are still there when its presenters are destroyed.
  std::vector<std::string> a, b;
  PresenterFanOut out;
  out.Add(std::make_unique<EventLog>(&a));
  out.Add(std::make_unique<EventLog>(&b, true, false));
  const TestFrame pixels;
  out.OnSection({"logo", 0, 0});
  out.OnRefresh(FrameNumber(pixels, 0));
  out.PollInput();
  out.OnErrorReport({"File not found", "dat/1.bsv", "File not found in module TARNWICK at address 0F2C:0131"});
  // One interactive presenter, the second, is enough.
  EXPECT_TRUE(out.Interactive());
  // The second presenter's failure decides the result although the first one finishes well.
  EXPECT_FALSE(out.Finish({1}));
  const std::vector<std::string> expected = {"section logo", "frame 0", "poll", "error File not found", "finish 1"};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

TEST(PresenterFanOut, TheFirstOpenedClosesLastWithTheStatusTheProgramEndsWith) {
  // One log shared by all three shows the order between presenters, which separate logs could not.
  std::vector<std::string> log;
  PresenterFanOut out;
  out.Add(std::make_unique<EventLog>(&log));                // the trace, say
  out.Add(std::make_unique<EventLog>(&log, false, false));  // a recording that fails at its end
  out.Add(std::make_unique<EventLog>(&log));                // the window
  EXPECT_FALSE(out.Finish({0}));
  // Finishing runs from the last added to the first: the window gets 0, the recording gets 0 and
  // fails, and the trace then gets 1.
  EXPECT_EQ(log, (std::vector<std::string>{"finish 0", "finish 0", "finish 1"}));
}
