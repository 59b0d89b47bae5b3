#include "web/canvas_presenter.h"

#include <emscripten.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "machine/runtime/error_report.h"
#include "machine/runtime/program_exit.h"
#include "viewer/viewer_controls.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_pixels.h"
#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "present/common/user_report.h"

// The page's side (page.js): it keeps the newest frame and draws it on its
// next animation frame, and queues the keys pressed in the page.
EM_JS(void, PageTakeFrame, (const uint8_t* rgba, int width, int height, double number, bool changed), {
  Module.tarnwickTakeFrame(rgba, width, height, number, changed);
});
// The viewer's lines over the picture, as RGBA pixels and as text; none
// when width is 0.
EM_JS(void, PageTakeOverlay, (const uint8_t* rgba, int width, int height, const char* text), {
  Module.tarnwickTakeOverlay(rgba, width, height, UTF8ToString(text));
});
EM_JS(int, PageNextKey, (), { return Module.tarnwickNextKey(); });
EM_JS(void, PageShowText, (const char* text), { Module.tarnwickShowText(UTF8ToString(text)); });

namespace {
// Codes from the page's key queue.
constexpr int kEscape = -2;   // ends the show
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
  }

  // The farewell stays on the page, without a status line over it.
  bool Finish(const ShowEnd&) override {
    if (!report_.empty()) ShowPageText(report_);
    if (!overlayLines_.empty()) PageTakeOverlay(nullptr, 0, 0, "");
    return true;
  }

  void OnViewerEvent(const ViewerEvent& event) override {
    overlay_.OnViewerEvent(event, std::chrono::steady_clock::now());
    nextOverlayCheck_ = {};
  }

  void OnSection(const SectionStart& section) override { overlay_.OnSection(section); }

  bool Interactive() const override { return true; }

 private:
  void TakeKeys() {
    for (int key = PageNextKey(); key != -1; key = PageNextKey()) {
      if (key == kEscape) {
        RequestStop(0);
      } else if (key >= kScanCode) {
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
    std::vector<std::string> lines = overlay_.Lines(shownFrame_, now);
    if (lines == overlayLines_) return;
    overlayLines_ = std::move(lines);
    const OverlayPicture picture = DrawOverlayLines(overlayLines_);
    overlayRgba_.resize(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      const uint32_t argb = picture.pixels[i];
      overlayRgba_[4 * i] = static_cast<uint8_t>(argb >> 16);
      overlayRgba_[4 * i + 1] = static_cast<uint8_t>(argb >> 8);
      overlayRgba_[4 * i + 2] = static_cast<uint8_t>(argb);
      overlayRgba_[4 * i + 3] = static_cast<uint8_t>(argb >> 24);
    }
    std::string text;
    for (const std::string& line : overlayLines_) text += (text.empty() ? "" : "\n") + line;
    PageTakeOverlay(overlayRgba_.data(), picture.width, picture.height, text.c_str());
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
  std::vector<uint8_t> overlayRgba_;
  std::chrono::steady_clock::time_point nextOverlayCheck_{};
};
}  // namespace

// Where the page draws a picture of that mode on a canvas of this size, and
// the whole factors of the sharp stage: x, y, width, height, factor x, y.
extern "C" EMSCRIPTEN_KEEPALIVE const int* PictureLayout(int canvasWidth, int canvasHeight, int textMode,
                                                         int maxSide) {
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

// Where the viewer's lines go over that picture: x, y, width, height, scale.
extern "C" EMSCRIPTEN_KEEPALIVE const int* OverlayLayout(int x, int y, int width, int height, int overlayWidth,
                                                         int overlayHeight) {
  static int layout[5];
  const OverlayPlace place = PlaceOverlay({x, y, width, height}, overlayWidth, overlayHeight);
  layout[0] = place.x;
  layout[1] = place.y;
  layout[2] = place.width;
  layout[3] = place.height;
  layout[4] = place.scale;
  return layout;
}

void ShowPageText(const std::string& text) { PageShowText(text.c_str()); }

std::unique_ptr<MachineObserver> OpenCanvasPresenter(bool squarePixels, int64_t showFrames) {
  squarePixelsWanted = squarePixels;
  return std::make_unique<CanvasPresenter>(showFrames);
}
