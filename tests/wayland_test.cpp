// The program on a Wayland compositor (weston) with no X display named: a
// window opens there, takes keys, and no library talks over the terminal.
// Weston's X11 back end inside an Xvfb is a compositor with a keyboard, so a
// key typed into the Xvfb reaches the program's window through Wayland.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "child_process.h"
#include "run_program.h"
#include "virtual_display.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  for (const auto deadline = Clock::now() + bound; Clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (done()) return true;
  return done();
}

int FrameLines(const fs::path& trace) {
  const std::string text = ReadWholeFile(trace);
  int frames = 0;
  for (size_t at = text.find("\"event\":\"frame\""); at != std::string::npos;
       at = text.find("\"event\":\"frame\"", at + 1))
    ++frames;
  return frames;
}

enum class Seat { Keyboard, None };

struct Row {
  const char* name;
  Seat seat;
  const char* display;  // --display=
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class OnWayland : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    for (const char* tool : {"weston", "Xvfb", "xdotool"})
      if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
    folder_ = std::make_unique<ShowFolder>("wayland");
    runtime_ = folder_->path / "run";
    fs::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);  // Wayland sockets live only in a private folder

    std::vector<std::string> weston{"weston", "--socket=" + kSocket, "--idle-time=0",
                                    "--log=" + (folder_->path / "weston.log").string()};
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime_.string()};
    if (GetParam().seat == Seat::Keyboard) {
      StartXvfb();
      ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
      weston.insert(weston.end(), {"--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600"});
      environment.push_back("DISPLAY=" + display_);
    } else {
      weston.push_back("--backend=headless-backend.so");
    }
    compositor_ = std::make_unique<ChildProcess>(weston, ChildProcess::Options{.environment = environment});
    // The shell is the last thing weston starts; before it, a window has no
    // place to go.
    ASSERT_TRUE(WaitFor(
        [&] { return ReadWholeFile(folder_->path / "weston.log").find("weston-desktop-shell'") != std::string::npos; },
        std::chrono::seconds(10)))
        << ReadWholeFile(folder_->path / "weston.log");
  }

  void TearDown() override {
    program_.reset();
    if (compositor_) compositor_->Signal(SIGTERM);
    if (compositor_) compositor_->Wait(std::chrono::seconds(5));
    compositor_.reset();
    if (xvfb_) xvfb_->Signal(SIGTERM);
    xvfb_.reset();
    folder_.reset();
  }

  void StartXvfb() { xvfb_ = ::StartXvfb(folder_->path, "800x600x24", false, &display_); }

  void StartProgram(const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.folder = folder_->path;
    // An empty DISPLAY is no display: only the Wayland one is named.
    options.environment = {"DISPLAY=", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=" + kSocket,
                           "XDG_RUNTIME_DIR=" + runtime_.string(), "LSAN_OPTIONS=detect_leaks=0"};
    options.errors = folder_->path / "err.txt";
    std::vector<std::string> command{TARNWICK_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    program_ = std::make_unique<ChildProcess>(command, options);
  }

  // Escape, typed into the compositor's screen again and again until the
  // program ends: a window that is shown may not have the keyboard yet.
  bool EscapeUntilTheProgramEnds() {
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
      ToolOutput({"xdotool", "key", "Escape"}, {"DISPLAY=" + display_});
      if (WaitFor([&] { return !program_->Running(); }, std::chrono::milliseconds(300))) return true;
    }
    return false;
  }

  static inline const std::string kSocket = "wayland-tarnwick";
  std::unique_ptr<ShowFolder> folder_;
  fs::path runtime_;
  std::string display_;
  std::unique_ptr<ChildProcess> xvfb_;
  std::unique_ptr<ChildProcess> compositor_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_P(OnWayland, OpensAWindowOrSaysWhyNot) {
  const Row& row = GetParam();
  const fs::path trace = folder_->path / "t.jsonl";
  StartProgram({std::string("--display=") + row.display, "--trace=" + trace.string()});
  const std::string errors = folder_->path / "err.txt";
  if (row.seat == Seat::None) {
    // SDL 2.26 crashes on a compositor without a seat; the probe takes the
    // crash, and the program says so at once.
    const std::optional<int> status = program_->Wait(std::chrono::seconds(2));
    ASSERT_TRUE(status.has_value()) << "still running after 2 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    const std::string said = ReadWholeFile(errors);
    EXPECT_EQ(said.rfind("tarnwick2d: cannot open a window: SDL crashed on the Wayland display " + kSocket, 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line
    return;
  }
  // The window paces the show to the wall clock; played unseen it would
  // race through thousands of frames instead.
  WaitFor([&] { return FrameLines(trace) >= 20 || !program_->Running(); }, std::chrono::seconds(20));
  ASSERT_TRUE(program_->Running()) << ReadWholeFile(errors);
  ASSERT_GE(FrameLines(trace), 20) << ReadWholeFile(errors);
  ASSERT_TRUE(EscapeUntilTheProgramEnds()) << "Escape did not end the show; stderr: " << ReadWholeFile(errors);
  const std::optional<int> status = program_->Wait(std::chrono::seconds(1));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_LT(FrameLines(trace), 70 * 20);
  EXPECT_EQ(ReadWholeFile(errors), "");  // no fallback line, no library's chatter
}

INSTANTIATE_TEST_SUITE_P(Rows, OnWayland,
                         testing::Values(Row{"AutoOpensAWindow", Seat::Keyboard, "auto"},
                                         Row{"WindowOpensAWindow", Seat::Keyboard, "window"},
                                         Row{"WindowWithoutASeatFailsAtOnce", Seat::None, "window"}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
