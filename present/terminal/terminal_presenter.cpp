// The show in a text terminal: every cell holds two picture pixels, the
// upper half block in the foreground colour over the background colour.
// Only cells that changed are sent, at most 30 times a second, from a thread
// of its own so a slow terminal never holds up the machine. Keys are read
// on another, so that Esc and Ctrl+C end the show even while the machine's
// thread waits on a pipe that does not move.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/runtime/error_report.h"
#include "machine/runtime/program_exit.h"
#include "viewer/viewer_controls.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_handoff.h"
#include "present/common/output_failure.h"
#include "present/presenters.h"
#include "present/terminal/terminal_canvas.h"
#include "present/terminal/terminal_input.h"
#include "present/terminal/terminal_picture.h"
#include "present/common/viewer_overlay.h"
#include "present/terminal/terminal_raw_mode.h"
#include "present/common/user_report.h"

namespace {

// A terminal redrawing a full screen of 24-bit cells falls behind well
// before 70 times a second; 30 looks smooth and keeps it current.
constexpr auto kDrawInterval = std::chrono::milliseconds(33);
// Without new frames the size of the terminal is still looked at this often.
constexpr auto kResizePollInterval = std::chrono::milliseconds(50);

class TerminalPresenter : public MachineObserver {
 public:
  TerminalPresenter(bool squarePixels, ColourDepth depth, int64_t showFrames)
      : squarePixels_(squarePixels), depth_(depth), overlay_(showFrames) {}
  ~TerminalPresenter() override { Close(); }

  bool Open(std::string* error) {
    if (!TerminalAvailable()) {
      *error = "cannot play in the terminal: standard input and output must both be a terminal that can "
               "move its cursor";
      return false;
    }
    if (::pipe2(quitKeys_, O_CLOEXEC) != 0) {
      *error = std::string("cannot play in the terminal: ") + std::strerror(errno);
      return false;
    }
    if (!EnterRawMode(error)) return false;
    thread_ = std::thread([this] { DrawLoop(); });
    keyThread_ = std::thread([this] { ReadKeys(); });
    return true;
  }

  void OnRefresh(const Frame& frame) override { frames_.Put(frame); }

  void OnErrorReport(const ErrorReport& report) override {
    // The report went to stderr, over our picture: draw it all again.
    redrawAll_.store(true);
    report_ = ErrorReportLine(report);
  }

  void PollInput() override {
    if (!keysWaiting_.load()) return;
    std::vector<std::string> keys;
    {
      std::lock_guard lock(keysMutex_);
      keys.swap(keys_);
      keysWaiting_.store(false);
    }
    // The keyboard buffer belongs to the machine's thread.
    for (const std::string& key : keys) TypeKey(key);
  }

  void OnSection(const SectionStart& section) override { overlay_.OnSection(section); }

  void OnViewerEvent(const ViewerEvent& event) override {
    overlay_.OnViewerEvent(event, std::chrono::steady_clock::now());
  }

  bool Interactive() const override { return true; }

  bool Finish(const ShowEnd&) override {
    Close();
    return true;
  }

 private:
  void Close() {
    if (keyThread_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(quitKeys_[1], "q", 1);
      keyThread_.join();
    }
    for (int& fd : quitKeys_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (!thread_.joinable()) return;
    frames_.Quit();
    thread_.join();
    LeaveRawMode();
    // What was said on the other screen is gone with it.
    if (!report_.empty() && ::isatty(STDERR_FILENO)) ReportToUser(report_);
  }

  // The keys thread: waits for bytes, or for Close.
  void ReadKeys() {
    for (;;) {
      pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {quitKeys_[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      if (waits[0].revents & (POLLERR | POLLNVAL)) return;
      char bytes[256];
      const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A terminal that hung up has no more keys; the drawing finds it gone.
      if (n < 0 || (n == 0 && (waits[0].revents & POLLHUP))) return;
      if (n == 0) continue;
      const TerminalInput input = ParseTerminalInput(std::string_view(bytes, static_cast<size_t>(n)));
      if (!input.keys.empty()) {
        std::lock_guard lock(keysMutex_);
        keys_.insert(keys_.end(), input.keys.begin(), input.keys.end());
        keysWaiting_.store(true);
      }
      if (input.stopStatus >= 0) RequestStop(input.stopStatus);
      if (input.suspend) SuspendRequested();
    }
  }

  void DrawLoop() {
    auto pending = std::make_unique<FrameCopy>();
    auto drawn = std::make_unique<FrameCopy>();
    bool haveFrame = false;
    std::unique_ptr<TerminalCanvas> canvas;
    std::vector<std::string> overlayShown;
    auto nextDraw = std::chrono::steady_clock::now();
    for (;;) {
      // Wakes now and then without a frame, to follow a resize.
      const FrameHandOff::Taken taken = frames_.Take(&pending, nextDraw, kResizePollInterval);
      if (taken == FrameHandOff::Taken::Quit) return;
      const bool fresh = taken == FrameHandOff::Taken::Frame;
      bool redrawAll = redrawAll_.exchange(false);
      // Ctrl+Z: the shell's terminal back while stopped, ours again after
      // fg, and everything drawn anew over a screen the shell may have used.
      if (TerminalSuspendAsked()) {
        SuspendInTerminal();
        redrawAll = true;
      }
      if (TerminalContinued()) {
        ReenterRawMode();
        redrawAll = true;
      }
      const bool resized = TerminalResized();
      // Holds and fades repeat the same picture for many refreshes.
      const bool newPicture = fresh && (!haveFrame || !pending->SamePicture(*drawn));
      if (newPicture) {
        std::swap(pending, drawn);
        haveFrame = true;
      }
      // The overlay comes and goes while the picture holds (paused).
      const std::vector<std::string> overlay =
          haveFrame ? overlay_.Lines(drawn->number, std::chrono::steady_clock::now()) : std::vector<std::string>{};
      const bool overlayChanged = overlay != overlayShown;
      if (!haveFrame || !(newPicture || redrawAll || resized || !canvas || overlayChanged)) continue;
      overlayShown = overlay;
      std::string out;
      if (!canvas || resized) {
        int columns = 0, rows = 0;
        TerminalSize(&columns, &rows);
        canvas = std::make_unique<TerminalCanvas>(columns, rows, depth_);
        redrawAll = true;
      }
      if (redrawAll) {
        canvas->Invalidate();
        out = "\x1b[0m\x1b[2J";
      }
      DrawFrame(*canvas, drawn->View(), squarePixels_);
      DrawOverlay(*canvas, overlay);
      out += canvas->Flush();
      // A show nobody can see any more ends.
      if (!out.empty() && !WriteAll(STDOUT_FILENO, out)) {
        const int error = errno;
        EndShowForFailedOutput(std::string("the terminal went away: ") + std::strerror(error));
        return;
      }
      nextDraw = std::chrono::steady_clock::now() + kDrawInterval;
    }
  }

  const bool squarePixels_;
  const ColourDepth depth_;
  std::thread thread_;
  std::thread keyThread_;
  int quitKeys_[2] = {-1, -1};  // a byte here ends the keys thread
  std::mutex keysMutex_;
  std::vector<std::string> keys_;  // typed, for the machine's thread
  std::atomic<bool> keysWaiting_{false};

  FrameHandOff frames_;
  ViewerOverlay overlay_;
  std::atomic<bool> redrawAll_{false};
  std::string report_;  // the machine's thread's own
};

}  // namespace

bool TerminalAvailable() {
  // A dumb terminal cannot move its cursor, so it cannot hold a picture.
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<MachineObserver> OpenTerminalPresenter(const PresenterOptions& options, std::string* error) {
  auto presenter = std::make_unique<TerminalPresenter>(options.squarePixels, TerminalColourDepth(options.colours),
                                                       options.expectedFrames);
  if (!presenter->Open(error)) return nullptr;
  return presenter;
}
