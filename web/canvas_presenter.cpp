#include "web/canvas_presenter.h"

#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/machine_time.h"
#include "machine/program_exit.h"
#include "machine/runtime/error_report.h"
#include "present/common/crt_look.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_pixels.h"
#include "present/common/sharp_scaler.h"
#include "present/common/user_report.h"
#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "show/show_length.h"
#include "viewer/viewer_controls.h"
#include "web/page_crt_look.h"

// The page's side (page.js): it keeps the newest frame and draws it on its
// next animation frame, and queues the keys pressed in the page.
EM_JS(void, PageTakeFrame, (const uint8_t* rgba, int width, int height, double number, bool changed),
      { Module.tarnwickTakeFrame(rgba, width, height, number, changed); });
// The viewer's lines over the picture, as text the page sets in type at
// the screen's own resolution; "" for none.
EM_JS(void, PageTakeOverlay, (const char* text), { Module.tarnwickTakeOverlay(UTF8ToString(text)); });
// What the viewer was told (a pause, a seek, a speed, the end), for the
// page's controls.
EM_JS(void, PageViewerEvent, (int kind, double frame, int paceQuarters),
      { Module.tarnwickViewerEvent(kind, frame, paceQuarters); });
// The show's sections and length for the seek bar: JSON.
EM_JS(void, PageTakeShow, (const char* json), { Module.tarnwickTakeShow(JSON.parse(UTF8ToString(json))); });
// Whether the show waits for any key (the error report's): then the page
// takes every key, else only the viewer's.
EM_JS(void, PageKeyWait, (bool waiting), { Module.tarnwickKeyWait(waiting); });
EM_JS(int, PageNextKey, (), { return Module.tarnwickNextKey(); });
// How many characters of the status line fit across the picture; 0 before
// the page has placed it.
EM_JS(int, PageOverlayColumns, (), { return Module.tarnwickOverlayColumns(); });
EM_JS(void, PageShowText, (const char* text), { Module.tarnwickShowText(UTF8ToString(text)); });

namespace {
// Codes from the page's key queue.
constexpr int kScanCode = 0x100;  // a key without a character: NUL, then the code

// Unpaced (fast, or running silently ahead) the machine never sleeps; it
// still hands the page back its event loop this often, in its waits, so the
// picture and the keys stay alive.
constexpr auto kYieldInterval = std::chrono::milliseconds(50);
// The overlay's lines are looked at no more often than this: the page draws
// at most once an animation frame.
constexpr auto kOverlayInterval = std::chrono::milliseconds(10);

bool squarePixelsWanted = false;

class CanvasPresenter : public MachineObserver {
 public:
  explicit CanvasPresenter(int64_t showFrames) : overlay_(showFrames) {}

  void OnRefresh(const Frame& frame) override {
    // The page copies the pixels only when they changed.
    const bool changed = shown_.TakeIfDifferent(frame);
    if (changed) Convert(frame);
    PageTakeFrame(rgba_.data(), ImageWidth(frame.mode), ImageHeight(frame.mode), static_cast<double>(frame.number),
                  changed);
    shownFrame_ = frame.number;
    UpdateOverlay();
  }

  void PollInput() override {
    TakeKeys();
    UpdateOverlay();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield_ > kYieldInterval) {
      emscripten_sleep(0);
      lastYield_ = std::chrono::steady_clock::now();
    }
  }

  // The screen is often black when the report comes, so it is said over it,
  // and stays said after the key that ends the show.
  void OnErrorReport(const ErrorReport& report) override {
    report_ = UserLine(ErrorReportLine(report));
    ShowPageText(report_ + "\nPress a key.");
    PageKeyWait(true);
  }

  // The farewell stays on the page, without a status line over it.
  bool Finish(const ShowEnd&) override {
    if (!report_.empty()) ShowPageText(report_);
    PageKeyWait(false);
    if (!overlayLines_.empty()) PageTakeOverlay("");
    return true;
  }

  void OnViewerEvent(const ViewerEvent& event) override {
    overlay_.OnViewerEvent(event, std::chrono::steady_clock::now());
    nextOverlayCheck_ = {};
    PageViewerEvent(event.kind, static_cast<double>(event.frame), event.paceQuarters);
  }

  void OnSection(const SectionStart& section) override { overlay_.OnSection(section); }

  bool Interactive() const override { return true; }

 private:
  void TakeKeys() {
    for (int key = PageNextKey(); key != -1; key = PageNextKey()) {
      if (key >= kScanCode) {
        TypeKey(std::string{'\0', static_cast<char>(key - kScanCode)});
      } else {
        TypeKey(std::string(1, static_cast<char>(key)));
      }
    }
  }

  // The page is told only when the lines change: they come with a pause
  // or a seek, hold while paused and go 2 s after a seek.
  void UpdateOverlay() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextOverlayCheck_) return;
    nextOverlayCheck_ = now + kOverlayInterval;
    const int columns = PageOverlayColumns();
    std::vector<std::string> lines = overlay_.Lines(shownFrame_, now,
                                                    columns > 0 ? static_cast<size_t>(columns) : SIZE_MAX);
    if (lines == overlayLines_) return;
    overlayLines_ = std::move(lines);
    std::string text;
    for (const std::string& line : overlayLines_) text += (text.empty() ? "" : "\n") + line;
    PageTakeOverlay(text.c_str());
  }

  void Convert(const Frame& frame) {
    const RgbImage image = FramePicture(frame);
    rgba_.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
      std::memcpy(&rgba_[4 * i], &image.rgb[3 * i], 3);
      rgba_[4 * i + 3] = 255;
    }
  }

  FrameCopy shown_;
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(static_cast<size_t>(kScreenBytes) * 4);
  std::chrono::steady_clock::time_point lastYield_ = std::chrono::steady_clock::now();
  std::string report_;
  ViewerOverlay overlay_;
  int64_t shownFrame_ = 0;
  std::vector<std::string> overlayLines_;
  std::chrono::steady_clock::time_point nextOverlayCheck_{};
};
}  // namespace

// Where the page draws a picture of that mode on a canvas of this size, and
// the whole factors of the sharp stage: x, y, width, height, factor x, y.
extern "C" EMSCRIPTEN_KEEPALIVE const int* PictureLayout(int canvasWidth, int canvasHeight, int textMode, int maxSide) {
  static int layout[6];
  const ScreenMode mode = textMode ? ScreenMode::Text : ScreenMode::Graphics;
  const PictureRect r = FitPicture(canvasWidth, canvasHeight, DisplayAspect(mode, squarePixelsWanted));
  const UpscaleFactors f = SharpUpscale(ImageWidth(mode), ImageHeight(mode), r, maxSide);
  layout[0] = r.x;
  layout[1] = r.y;
  layout[2] = r.width;
  layout[3] = r.height;
  layout[4] = f.x;
  layout[5] = f.y;
  return layout;
}

// The frame's RGBA pixels scaled sharp to `outWidth` x `outHeight`, as the
// window scales them: whole pixels, and a mix of two where an output pixel
// straddles their border; with `crt`, in the CRT look (drawn only at the
// picture's whole size on the screen).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* PageSharpPicture(const uint8_t* rgba, int width, int height,
                                                                int outWidth, int outHeight, int crt) {
  static SharpScaler scaler;
  static PageCrt crtLook;
  static std::vector<uint32_t> scaled;
  scaled.resize(static_cast<size_t>(outWidth) * outHeight);
  scaler.Scale(reinterpret_cast<const uint32_t*>(rgba), width, height, {scaled.data(), outWidth, outWidth, outHeight});
  if (crt) crtLook.Apply(reinterpret_cast<uint8_t*>(scaled.data()), outWidth, outHeight, width, height);
  return reinterpret_cast<const uint8_t*>(scaled.data());
}

// The CRT look of a picture of that size for the page's graphics
// processor: the largest lift, then for each screen row the lift of each
// channel at the three column phases (red, green, blue and a spare, so four
// a phase).
extern "C" EMSCRIPTEN_KEEPALIVE const float* PageCrtLifts(int width, int height, int columns, int rows) {
  static std::vector<float> lifts;
  const CrtPattern pattern = MakeCrtPattern(width, height, columns, rows);
  lifts.assign(1 + static_cast<size_t>(height) * 12, 0.0f);
  lifts[0] = static_cast<float>(pattern.maxLift);
  for (int y = 0; y < height && !pattern.lift.empty(); ++y)
    for (int phase = 0; phase < 3; ++phase)
      for (int channel = 0; channel < 3; ++channel)
        lifts[1 + static_cast<size_t>(y) * 12 + phase * 4 + channel] = static_cast<float>(
            pattern.Lift(phase, y, channel));
  return lifts.data();
}

// A request of the page's controls: 0 a seek to that refresh, 1 that
// speed in quarters of real time. Served after the next refresh, as keys are.
extern "C" EMSCRIPTEN_KEEPALIVE void PageRequest(int kind, double value) {
  PushViewerCommand(kind == 0 ? ViewerCommand::SeekToFrame : ViewerCommand::SetSpeed, static_cast<int64_t>(value));
}

// Whether the key table has a command for a key of the page's queue: only
// those are taken from the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int IsViewerKey(int key) {
  const std::string pcKey = key >= kScanCode ? std::string{'\0', static_cast<char>(key - kScanCode)}
                                             : std::string(1, static_cast<char>(key));
  return ViewerCommandForKey(pcKey).has_value() ? 1 : 0;
}

void ShowPageText(const std::string& text) { PageShowText(text.c_str()); }

std::unique_ptr<MachineObserver> OpenCanvasPresenter(bool squarePixels, int64_t showFrames) {
  squarePixelsWanted = squarePixels;
  // (By hand in one buffer: the page carries every byte of string code.)
  static char json[1024];
  int n = std::snprintf(json, sizeof json, "{\"frames\":%lld,\"refreshSeconds\":%.9f,\"sections\":[",
                        static_cast<long long>(showFrames), SecondsOf(kRefreshUnits));
  for (const SectionMark& mark : kSectionMarks)
    n += std::snprintf(json + n, sizeof json - n, "%s[\"%.*s\",%lld]", mark.firstFrame == 0 ? "" : ",",
                       static_cast<int>(mark.name.size()), mark.name.data(), static_cast<long long>(mark.firstFrame));
  std::snprintf(json + n, sizeof json - n, "]}");
  PageTakeShow(json);
  return std::make_unique<CanvasPresenter>(showFrames);
}
