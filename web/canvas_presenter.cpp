#include "web/canvas_presenter.h"

#include <emscripten.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/error_report.h"
#include "platform/program_exit.h"
#include "platform/viewer_controls.h"
#include "present/frame_copy.h"
#include "present/text_screen_image.h"
#include "present/viewport.h"

// The page's side (page.js): it keeps the newest frame and draws it on its
// next animation frame, and queues the keys pressed in the page.
EM_JS(void, PageTakeFrame, (const uint8_t* rgba, int width, int height, double number, bool changed), {
  Module.tarnwickTakeFrame(rgba, width, height, number, changed);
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

bool squarePixelsWanted = false;

class CanvasPresenter : public MachineObserver {
 public:
  void OnRefresh(const Frame& frame) override {
    // The page copies the pixels only when they changed.
    const bool changed = shown_.TakeIfDifferent(frame);
    if (changed) Convert(frame);
    PageTakeFrame(rgba_.data(), ImageWidth(frame.mode), ImageHeight(frame.mode), static_cast<double>(frame.number),
                  changed);
  }

  void PollInput() override {
    TakeKeys();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield_ > kYieldInterval) {
      emscripten_sleep(0);
      lastYield_ = std::chrono::steady_clock::now();
    }
  }

  // The screen is often black when the report comes, so it is said over it,
  // and stays said after the key that ends the show.
  void OnErrorReport(const ErrorReport& report) override {
    report_ = "tarnwick2d: " + ErrorReportLine(report);
    ShowPageText(report_ + "\nPress a key.");
  }

  bool Finish(const ShowEnd&) override {
    if (!report_.empty()) ShowPageText(report_);
    return true;
  }

  void OnViewerEvent(const ViewerEvent& event) override {
    if (event.kind == ViewerEvent::KeysAsked) {
      ShowPageText(ViewerKeysText(""));
      showingKeys_ = true;
    }
  }

  bool Interactive() const override { return true; }

 private:
  void TakeKeys() {
    for (int key = PageNextKey(); key != -1; key = PageNextKey()) {
      if (showingKeys_) {
        ShowPageText("");
        showingKeys_ = false;
      }
      if (key == kEscape) {
        RequestStop(0);
      } else if (key >= kScanCode) {
        TypeKey(std::string{'\0', static_cast<char>(key - kScanCode)});
      } else {
        TypeKey(std::string(1, static_cast<char>(key)));
      }
    }
  }

  void Convert(const Frame& frame) {
    if (frame.mode == ScreenMode::Text) {
      const RgbImage image = RenderTextScreen(frame.text);
      rgba_.resize(static_cast<size_t>(image.width) * image.height * 4);
      for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
        std::memcpy(&rgba_[4 * i], &image.rgb[3 * i], 3);
        rgba_[4 * i + 3] = 255;
      }
      return;
    }
    rgba_.resize(static_cast<size_t>(kScreenBytes) * 4);
    for (int i = 0; i < kScreenBytes; ++i) {
      std::memcpy(&rgba_[4 * i], &frame.colours[3 * frame.pixels[i]], 3);
      rgba_[4 * i + 3] = 255;
    }
  }

  FrameCopy shown_;
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(static_cast<size_t>(kScreenBytes) * 4);
  std::chrono::steady_clock::time_point lastYield_ = std::chrono::steady_clock::now();
  bool showingKeys_ = false;
  std::string report_;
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

void ShowPageText(const std::string& text) { PageShowText(text.c_str()); }

std::unique_ptr<MachineObserver> OpenCanvasPresenter(bool squarePixels) {
  squarePixelsWanted = squarePixels;
  return std::make_unique<CanvasPresenter>();
}
