#include "present/window/module/window_presenter.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "machine/runtime/error_report.h"
#include "present/common/drawing_thread_presenter.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_handoff.h"
#include "present/common/output_failure.h"
#include "present/common/user_report.h"
#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "present/window/module/drawing_choice.h"
#include "present/window/module/gpu_drawing.h"
#include "present/window/module/software_drawing.h"
#include "present/window/module/window_icon.h"
#include "present/window/module/window_keys.h"
#include "present/window/pictures_folder.h"
#include "present/window/screenshot.h"
#include "viewer/viewer_controls.h"

namespace {

// While no frame arrives (the machine runs silently ahead) events are still
// taken this often, so the window stays responsive and can be closed.
constexpr auto kEventPollInterval = std::chrono::milliseconds(10);
// The show's own name, as its title screen spells it.
constexpr const char* kTitle = "Tarnwick 2D";
// Time left before the host's refresh for drawing and handing over a frame.
constexpr auto kPresentMargin = std::chrono::milliseconds(3);

class WindowPresenter;

// The X display's connection broken (the server ended, a remote session
// dropped): Xlib calls its I/O error handler and then ends the program with
// exit(1), before any export is finished. The handler must not return into
// Xlib, which would go on to that exit (and only libX11 1.7 lets a program
// replace it), nor unwind through SDL's and Xlib's C frames. So the window's
// thread, the only one that talks to the display, stops here for good: it
// ends the show as any failed output does, and waits for the program's exit,
// which the machine's thread reaches through the usual clean-up; the
// presenter lets the stopped thread go instead of joining it.
std::atomic<WindowPresenter*> windowOnX{nullptr};
const char* (*xDisplayString)(void* display) = nullptr;
int OnXConnectionLost(void* display);

// Only when SDL talks X: its libX11 is already loaded then.
void WatchXConnection(WindowPresenter* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  void* x = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x == nullptr) return;
  using Handler = int (*)(void*);
  auto setHandler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x, "XSetIOErrorHandler"));
  xDisplayString = reinterpret_cast<const char* (*)(void*)>(::dlsym(x, "XDisplayString"));
  windowOnX.store(window);
  if (setHandler != nullptr) setHandler(OnXConnectionLost);
}

// Screenshots go to the pictures folder, else the current one.
std::string ShotFolder() {
  const std::string folder = PicturesFolder();
  if (!folder.empty()) return folder;
  char here[4096];
  return ::getcwd(here, sizeof here) ? here : ".";
}

class WindowPresenter : public DrawingThreadPresenter {
 public:
  WindowPresenter(bool squarePixels, bool fullscreen, PictureLook look, int64_t showFrames)
      : DrawingThreadPresenter(showFrames), squarePixels_(squarePixels), fullscreen_(fullscreen), look_(look) {}
  ~WindowPresenter() override { Close(); }

  // Starts the SDL thread and waits until the window is open or has failed.
  bool Open(std::string* error) {
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    thread_ = std::thread([this, opened = std::move(opened)]() mutable { Run(opened); });
    *error = result.get();
    if (error->empty()) return true;
    LetThreadGo();
    return false;
  }

  // From the window's own thread, in Xlib's I/O error handler.
  void DisplayLost(const std::string& message) {
    {
      std::lock_guard lock(runMutex_);
      displayLost_ = true;
    }
    runEnded_.notify_all();
    if (opening_ != nullptr) {
      std::promise<std::string>* opening = std::exchange(opening_, nullptr);
      opening->set_value("cannot open a window: " + message);
      return;
    }
    EndShowForFailedOutput(message);
  }

  void PollInput() override {
    std::vector<std::string> keys;
    {
      std::lock_guard lock(mutex_);
      keys.swap(keys_);
    }
    // The keyboard buffer belongs to the machine's thread.
    for (const std::string& key : keys) TypeKey(key);
  }

  void OnViewerEvent(const ViewerEvent& event) override {
    DrawingThreadPresenter::OnViewerEvent(event);
    // The drawing thread looks at them within one event poll.
    paceQuarters_.store(event.paceQuarters);
    if (event.kind != ViewerEvent::Paused && event.kind != ViewerEvent::Resumed) return;
    paused_.store(event.kind == ViewerEvent::Paused);
  }

  // The screen is often black at a report, so the title bar says what
  // happened and what to do.
  void OnErrorReport(const ErrorReport& report) override {
    std::lock_guard lock(mutex_);
    title_ = std::string(kTitle) + ": " + ErrorReportLine(report) + " - press a key";
  }

 private:
  void Close() override {
    if (QuitDrawing()) LetThreadGo();
  }

  // Joined, unless it stopped for good in a display that went away (which
  // may happen while it closes the window, too).
  void LetThreadGo() {
    if (!thread_.joinable()) return;
    bool lost = false;
    {
      std::unique_lock lock(runMutex_);
      runEnded_.wait(lock, [this] { return runDone_ || displayLost_; });
      lost = !runDone_;
    }
    if (lost) {
      thread_.detach();
      return;
    }
    thread_.join();
    WindowPresenter* self = this;
    windowOnX.compare_exchange_strong(self, nullptr);
  }

  void Run(std::promise<std::string>& opened) {
    opening_ = &opened;
    std::string error = OpenWindow();
    // Unless the display went away while it opened, which said so.
    if (std::promise<std::string>* opening = std::exchange(opening_, nullptr)) opening->set_value(error);
    if (error.empty()) {
      Loop();
    }
    CloseWindow();
    {
      std::lock_guard lock(runMutex_);
      runDone_ = true;
    }
    runEnded_.notify_all();
  }

  std::string OpenWindow() {
    // Ctrl+C is the program's to handle, not a window-close event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
    videoStarted_ = true;
    WatchXConnection(this);
    SDL_Rect desktop{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
    }
    const WindowSize size = DefaultWindowSize(desktop.w, desktop.h);
    window_ = SDL_CreateWindow(
        kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowMinimumSize(window_, 160, 120);
    SetIcon();
    if (SoftwareDrawingFirst()) return OpenSoftwareDrawing();
    auto gpu = std::make_unique<GpuDrawing>(squarePixels_, look_);
    std::string error;
    switch (gpu->Open(window_, &error)) {
      case GpuDrawing::Opening::Failed:
        return error;
      case GpuDrawing::Opening::DrawnByCpu:
        return OpenSoftwareDrawing();
      case GpuDrawing::Opening::Opened:
        break;
    }
    drawing_ = std::move(gpu);
    NoteHostRefresh();
    return "";
  }

  // Drawing into the window's memory ourselves, enlarged by SharpScaler.
  std::string OpenSoftwareDrawing() {
    // Not through a renderer of SDL's own: the window's plain memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) {
      // OpenGL was tried on this window: a fresh one, without it.
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      const Uint32 flags = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE);
      SDL_DestroyWindow(window_);
      window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 flags | SDL_WINDOW_ALLOW_HIGHDPI);
      if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
      SDL_SetWindowMinimumSize(window_, 160, 120);
      SetIcon();
    }
    if (SDL_GetWindowSurface(window_) == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();
    drawing_ = std::make_unique<SoftwareDrawing>(window_, squarePixels_, look_);
    NoteHostRefresh();
    drawing_->Draw(nullptr, {overlayLines_});
    return "";
  }

  // The logo's initial in the title bar and the task switcher, as on the desktop.
  void SetIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(kWindowIconRgb), kWindowIconSide,
                                                           kWindowIconSide, 24, kWindowIconSide * 3,
                                                           SDL_PIXELFORMAT_RGB24);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }

  void CloseWindow() {
    drawing_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // SDL is the window's alone in this program: all of it goes with it.
    if (videoStarted_) SDL_Quit();
    videoStarted_ = false;
  }

  void Loop() {
    auto pending = std::make_unique<FrameCopy>();
    auto shown = std::make_unique<FrameCopy>();
    bool haveFrame = false;
    bool redraw = false;
    std::string title;
    for (;;) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) HandleEvent(event, &redraw);
      // A frame presented long before the host's next refresh would only
      // wait for it inside the driver, which some drivers do by spinning;
      // waiting here sleeps, and picks a newer frame when one comes.
      const auto patience = redraw || shotRequested_ ? Clock::duration::zero() : kEventPollInterval;
      const FrameHandOff::Taken taken = frames_.Take(&pending, notBefore_, patience);
      if (taken == FrameHandOff::Taken::Quit) return;
      const bool fresh = taken == FrameHandOff::Taken::Frame;
      const bool paused = paused_.load();
      const int speed = paceQuarters_.load();
      {
        std::lock_guard lock(mutex_);
        title.swap(title_);
      }
      // The title bar says what the picture may not (a pause, a report), where the taskbar shows it.
      if (paused != titleSaysPaused_ || speed != titleSpeed_ || !title.empty()) {
        titleSaysPaused_ = paused;
        titleSpeed_ = speed;
        if (!title.empty()) titleBase_.swap(title);
        title.clear();
        std::string state = paused ? "paused" : "";
        if (speed != kRealTimeQuarters) state += (state.empty() ? "" : ", ") + SpeedName(speed);
        SDL_SetWindowTitle(window_, (titleBase_ + (state.empty() ? "" : " (" + state + ")")).c_str());
      }
      const int64_t freshNumber = fresh ? pending->number : -1;
      // Only the newest frame is drawn; an unchanged one costs nothing.
      if (fresh && (!haveFrame || !pending->SamePicture(*shown))) {
        std::swap(pending, shown);
        haveFrame = true;
        redraw = true;
      }
      // The overlay comes and goes while the picture holds (paused), and
      // its frame number moves on with every refresh while it shows.
      if (fresh && haveFrame) shown->number = freshNumber;
      std::vector<std::string> overlay = haveFrame ? overlay_.Lines(shown->number, Clock::now())
                                                   : std::vector<std::string>{};
      if (overlay != overlayLines_) {
        overlayLines_.swap(overlay);
        overlayChanged_ = true;
        redraw = true;
      }
      if (redraw || shotRequested_) {
        Draw(haveFrame ? shown.get() : nullptr);
        redraw = false;
        notBefore_ = Clock::now() + hostRefresh_ - kPresentMargin;
      }
    }
  }

  void HandleEvent(const SDL_Event& event, bool* redraw) {
    switch (event.type) {
      case SDL_QUIT:
        RequestStop(0);
        break;
      case SDL_WINDOWEVENT:
        *redraw = true;
        NoteHostRefresh();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        drawing_->Reset();
        *redraw = true;
        break;
      case SDL_KEYDOWN:
        HandleKey(event.key);
        break;
      case SDL_TEXTINPUT:
        if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0) {
          for (char c : PcKeysForText(event.text.text)) QueueKey(std::string(1, c));
        }
        break;
      default:
        break;
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const uint16_t mods = key.keysym.mod;
    if (code == SDLK_ESCAPE) {
      RequestStop(0);
    } else if (code == SDLK_F11 || ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (mods & KMOD_ALT))) {
      if (!key.repeat) ToggleFullscreen();
    } else if (code == SDLK_F5 && (mods & KMOD_CTRL)) {
      if (!key.repeat) shotRequested_ = true;
    } else if (code == SDLK_c && (mods & KMOD_CTRL)) {
      RequestStop(kInterruptStatus);
    } else {
      const std::string pc = PcKeyFor(code, mods);
      if (!pc.empty()) QueueKey(pc);
    }
  }

  void QueueKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
  }

  // The refresh rate of the monitor the window is on now.
  void NoteHostRefresh() {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    hostRefresh_ = std::chrono::microseconds(1000000 / hz);
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  }

  void Draw(const FrameCopy* frame) {
    // The shot is of the frame, not of the window: no overlay in it.
    if (shotRequested_) {
      shotRequested_ = false;
      int width = 0, height = 0;
      drawing_->OutputSize(&width, &height);
      if (frame != nullptr) SaveShot(*frame, width, height);
    }
    drawing_->Draw(frame, {overlayLines_, overlayChanged_});
    overlayChanged_ = false;
  }

  // The frame on the screen, at the largest whole scale the window holds.
  void SaveShot(const FrameCopy& frame, int windowWidth, int windowHeight) {
    std::string error;
    const std::string path = SaveScreenshot(frame, ShotScale(windowWidth, windowHeight, squarePixels_), squarePixels_,
                                            ShotFolder(), &error);
    if (path.empty()) {
      ReportToUser(error);
    } else {
      ReportToUser("screenshot saved to " + path);
    }
  }

  const bool squarePixels_;
  const bool fullscreen_;
  const PictureLook look_;
  std::promise<std::string>* opening_ = nullptr;  // the window's thread's, until it has opened
  std::mutex runMutex_;                           // for the three below
  std::condition_variable runEnded_;
  bool runDone_ = false;      // the window's thread is about to return
  bool displayLost_ = false;  // it never will

  // Shared with the machine's thread.
  std::atomic<bool> paused_{false};
  std::atomic<int> paceQuarters_{kRealTimeQuarters};
  std::mutex mutex_;  // for the two below
  std::vector<std::string> keys_;
  std::string title_;  // a new window title, once

  // The SDL thread's own.
  using Clock = std::chrono::steady_clock;
  Clock::time_point notBefore_{};
  Clock::duration hostRefresh_ = std::chrono::microseconds(16667);
  bool videoStarted_ = false;
  bool shotRequested_ = false;
  bool titleSaysPaused_ = false;
  int titleSpeed_ = kRealTimeQuarters;
  std::vector<std::string> overlayLines_;
  bool overlayChanged_ = false;
  std::string titleBase_ = kTitle;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowDrawing> drawing_;
};

int OnXConnectionLost(void* display) {
  const char* name = xDisplayString != nullptr ? xDisplayString(display) : nullptr;
  const std::string message = std::string("the display ") + (name != nullptr && *name ? name : "") + " went away";
  if (WindowPresenter* window = windowOnX.load()) window->DisplayLost(message);
  for (;;) ::pause();
}

}  // namespace

std::unique_ptr<MachineObserver> OpenSdlWindowPresenter(const PresenterOptions& options, std::string* error) {
  auto presenter = std::make_unique<WindowPresenter>(options.squarePixels, options.fullscreen, options.look,
                                                     options.expectedFrames);
  if (!presenter->Open(error)) return nullptr;
  return presenter;
}

bool SdlDriverShowsWindows(const char* driver) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* current = SDL_GetCurrentVideoDriver();
  const bool real = current != nullptr && std::strcmp(current, driver) == 0 && SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}
