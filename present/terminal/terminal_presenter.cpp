// The show in a text terminal: in real pixels where the terminal answers
// that it draws them (sixel, kitty graphics), else in symbols at its
// colour depth; the text screen as text. Only what changed is sent, at the
// show's pace, from a thread of its own so a slow terminal never holds up
// the machine (a frame it has no time for is skipped).
// Keys are read on a thread of their own, so that Esc and Ctrl+C end the
// show even while the machine's thread waits on a pipe that does not move.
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
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "machine/program_exit.h"
#include "machine/runtime/error_report.h"
#include "present/common/drawing_thread_presenter.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_handoff.h"
#include "present/common/output_failure.h"
#include "present/common/user_report.h"
#include "present/common/viewer_overlay.h"
#include "present/presenters.h"
#include "present/terminal/shared_pixels.h"
#include "present/terminal/terminal_detect.h"
#include "present/terminal/terminal_input.h"
#include "present/terminal/terminal_raw_mode.h"
#include "present/terminal/terminal_renderer.h"
#include "viewer/viewer_controls.h"

namespace {

// Every refresh of the show (70 a second, 14.3 ms apart) where the terminal
// keeps up, counted from the start of the draw before; no more, so a fast
// run does not flood it.
constexpr auto kDrawInterval = std::chrono::milliseconds(13);
// Without new frames the size of the terminal is still looked at this often.
constexpr auto kResizePollInterval = std::chrono::milliseconds(50);

class TerminalPresenter : public DrawingThreadPresenter {
 public:
  TerminalPresenter(const PresenterOptions& options, int64_t showFrames)
      : DrawingThreadPresenter(showFrames), options_(options) {}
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
    // Asked in raw mode, so the answers are not echoed.
    asked_ = ParseTerminalGraphics(options_.terminalGraphics);
    hints_ = TerminalHintsFromEnvironment();
    TerminalQueryResult query = QueryTerminal({STDIN_FILENO, STDOUT_FILENO, &reader_}, asked_, hints_,
                                              kTerminalPatience);
    answers_ = query.answers;
    kittyAsked_ = AskKitty(asked_, hints_, answers_);
    typed_ = std::move(query.typed);
    const TerminalLayout layout = MeasureTerminal(STDOUT_FILENO, answers_);
    TerminalStyle style;
    style.graphics = ChooseTerminalGraphics(asked_, hints_, answers_, layout.cellWidth > 0);
    style.depth = TerminalColourDepth(options_.colours);
    style.symbols = ChooseSymbols(hints_);
    style.squarePixels = options_.squarePixels;
    style.look = options_.look;
    style.sharedMemory = answers_.kittyShared;
    renderer_ = std::make_unique<TerminalRenderer>(style, layout);
    thread_ = std::thread([this] { DrawLoop(); });
    keyThread_ = std::thread([this] { ReadKeys(); });
    return true;
  }

  void OnErrorReport(const ErrorReport& report) override {
    // The report went to stderr, over our picture: draw it all again.
    RedrawAll();
    report_ = ErrorReportLine(report);
  }

  // From any thread: the terminal's content is unknown (stderr wrote on it,
  // or it was given back and taken again), so the drawing thread clears it
  // and sends everything within kResizePollInterval.
  void RedrawAll() { redrawAll_.store(true); }

  void PollInput() override {
    // Typed while the terminal was being asked.
    if (!typed_.keys.empty() || typed_.stopStatus >= 0) Type(std::exchange(typed_, {}));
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

 private:
  void Close() override {
    if (keyThread_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(quitKeys_[1], "q", 1);
      keyThread_.join();
    }
    for (int& fd : quitKeys_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (!QuitDrawing()) return;
    thread_.join();
    WriteAll(STDOUT_FILENO, renderer_->Leave());
    LeaveRawMode();
    // What the terminal has not read by now it never will.
    ReleaseAllSharedPixels();
    // What was said on the other screen is gone with it.
    if (!report_.empty() && ::isatty(STDERR_FILENO)) ReportToUser(report_);
  }

  // The keys thread: waits for bytes, or for Close.
  void ReadKeys() {
    for (;;) {
      pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {quitKeys_[0], POLLIN, 0}};
      const int wait = reader_.Holding() ? static_cast<int>(reader_.Patience().count()) : -1;
      const int ready = ::poll(waits, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Nothing more came: what the reader holds is all there is.
      if (ready == 0) {
        TakeInput(reader_.Flush());
        continue;
      }
      if (waits[1].revents != 0) return;
      if (waits[0].revents & (POLLERR | POLLNVAL)) return;
      char bytes[256];
      const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A terminal that hung up has no more keys; the drawing finds it gone.
      if (n < 0 || (n == 0 && (waits[0].revents & POLLHUP))) return;
      if (n == 0) continue;
      TakeInput(reader_.Read(std::string_view(bytes, static_cast<size_t>(n))));
    }
  }

  // The keys thread's: keys for the machine's thread, answers for the drawing's.
  void TakeInput(const TerminalInput& input) {
    // Answers too late for the start (a busy terminal, a slow ssh link) are
    // the drawing thread's to act on.
    if (!input.replies.empty()) {
      std::lock_guard lock(lateMutex_);
      lateReplies_.insert(lateReplies_.end(), input.replies.begin(), input.replies.end());
    }
    if (!input.keys.empty()) {
      std::lock_guard lock(keysMutex_);
      keys_.insert(keys_.end(), input.keys.begin(), input.keys.end());
      keysWaiting_.store(true);
    }
    if (input.stopStatus >= 0) RequestStop(input.stopStatus);
    if (input.suspend) SuspendRequested();
  }

  // The drawing thread: takes in answers that came after the start. One that
  // completes the first round may call for the kitty question (the bytes to
  // send are returned); one that changes what the terminal can draw makes a
  // new renderer, and *changed says so.
  std::string TakeLateAnswers(bool* changed) {
    std::vector<std::string> replies;
    {
      std::lock_guard lock(lateMutex_);
      replies.swap(lateReplies_);
    }
    if (replies.empty()) return "";
    for (const std::string& reply : replies) {
      ReadTerminalAnswer(reply, &answers_);
      if (IsKittySharedAnswer(reply) || IsPrimaryAttributes(reply)) EndKittyQuery();
    }
    std::string out;
    if (!kittyAsked_ && AskKitty(asked_, hints_, answers_)) {
      reader_.AnswerDue();
      out += KittyQuery();
      kittyAsked_ = true;
    }
    const TerminalLayout layout = MeasureTerminal(STDOUT_FILENO, answers_);
    const TerminalGraphics graphics = ChooseTerminalGraphics(asked_, hints_, answers_, layout.cellWidth > 0);
    if (graphics != renderer_->Style().graphics || answers_.kittyShared != renderer_->Style().sharedMemory) {
      out += renderer_->Leave();
      TerminalStyle style = renderer_->Style();
      style.graphics = graphics;
      style.sharedMemory = answers_.kittyShared;
      renderer_ = std::make_unique<TerminalRenderer>(style, layout);
      *changed = true;
    }
    return out;
  }

  static void Type(const TerminalInput& input) {
    for (const std::string& key : input.keys) TypeKey(key);
    if (input.stopStatus >= 0) RequestStop(input.stopStatus);
  }

  void DrawLoop() {
    auto pending = std::make_unique<FrameCopy>();
    auto drawn = std::make_unique<FrameCopy>();
    bool haveFrame = false, drawnOnce = false;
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
      // Objects a terminal did not take (an error, a lost question) go.
      ReleaseStaleSharedPixels(kSharedPixelsBound);
      bool changed = false;
      const std::string asking = TakeLateAnswers(&changed);
      if (!asking.empty() && !Write(asking)) return;
      if (resized) renderer_->Resize(MeasureTerminal(STDOUT_FILENO, answers_));
      if (redrawAll) renderer_->RedrawAll();
      // The overlay comes and goes while the picture holds (paused).
      const Frame frame = drawn->View();
      const std::vector<std::string> overlay = haveFrame ? overlay_.Lines(
                                                               drawn->number, std::chrono::steady_clock::now(),
                                                               static_cast<size_t>(renderer_->OverlayColumns(frame)))
                                                         : std::vector<std::string>{};
      const bool overlayChanged = overlay != overlayShown;
      if (!haveFrame || !(newPicture || redrawAll || resized || changed || !drawnOnce || overlayChanged)) continue;
      overlayShown = overlay;
      drawnOnce = true;
      const auto start = std::chrono::steady_clock::now();
      const std::string out = renderer_->Draw(frame, overlay);
      if (!out.empty() && !Write(out)) return;
      nextDraw = start + kDrawInterval;
    }
  }

  // A show nobody can see any more ends.
  static bool Write(const std::string& bytes) {
    if (WriteAll(STDOUT_FILENO, bytes)) return true;
    const int error = errno;
    EndShowForFailedOutput(std::string("the terminal went away: ") + std::strerror(error));
    return false;
  }

  const PresenterOptions options_;
  // What the terminal was asked and said: set by Open, then the drawing thread's.
  std::optional<TerminalGraphics> asked_;
  TerminalHints hints_;
  TerminalAnswers answers_;
  bool kittyAsked_ = false;
  std::mutex lateMutex_;
  std::vector<std::string> lateReplies_;
  TerminalInput typed_;                         // the machine's thread's own
  TerminalInputReader reader_;                  // Open's, then the keys thread's
  std::unique_ptr<TerminalRenderer> renderer_;  // the drawing thread's, once it runs
  std::thread keyThread_;
  int quitKeys_[2] = {-1, -1};  // a byte here ends the keys thread
  std::mutex keysMutex_;
  std::vector<std::string> keys_;  // typed, for the machine's thread
  std::atomic<bool> keysWaiting_{false};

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
  auto presenter = std::make_unique<TerminalPresenter>(options, options.expectedFrames);
  if (!presenter->Open(error)) return nullptr;
  return presenter;
}
