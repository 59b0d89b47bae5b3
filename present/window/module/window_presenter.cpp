#include "present/window/module/window_presenter.h"

#include <SDL.h>
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/runtime/error_report.h"
#include "machine/runtime/program_exit.h"
#include "viewer/viewer_controls.h"
#include "present/common/frame_copy.h"
#include "present/common/frame_handoff.h"
#include "present/common/frame_pixels.h"
#include "present/window/pictures_folder.h"
#include "present/common/png_file.h"
#include "present/window/screenshot.h"
#include "present/common/viewer_overlay.h"
#include "present/presenters.h"
#include "present/common/text_screen_image.h"
#include "present/common/sharp_scaler.h"
#include "present/common/viewport.h"
#include "present/window/module/window_icon.h"
#include "present/common/user_report.h"

namespace {

// While no frame arrives (the machine runs silently ahead) events are still
// taken this often, so the window stays responsive and can be closed.
constexpr auto kEventPollInterval = std::chrono::milliseconds(10);
// Intermediate textures stay below this side even if the renderer allows more.
constexpr int kMaxTextureSide = 8192;
// Time left before the host's refresh for drawing and handing over a frame.
constexpr auto kPresentMargin = std::chrono::milliseconds(3);

// BIOS scan codes (set 1) of the keys that come as NUL + code.
struct ScanKey {
  SDL_Keycode key;
  uint8_t scanCode;
};
constexpr ScanKey kScanKeys[] = {
    {SDLK_F1, 0x3B},      {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},       {SDLK_F4, 0x3E},    {SDLK_F5, 0x3F},
    {SDLK_F6, 0x40},      {SDLK_F7, 0x41},     {SDLK_F8, 0x42},       {SDLK_F9, 0x43},    {SDLK_F10, 0x44},
    {SDLK_F12, 0x86},     {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},       {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},   {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},     {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52},  {SDLK_DELETE, 0x53},
};

// Screenshots go to the pictures folder, else the current one.
std::string ShotFolder() {
  const std::string folder = PicturesFolder();
  if (!folder.empty()) return folder;
  char here[4096];
  return ::getcwd(here, sizeof here) ? here : ".";
}

class WindowPresenter : public MachineObserver {
 public:
  WindowPresenter(bool squarePixels, bool fullscreen, int64_t showFrames)
      : squarePixels_(squarePixels), fullscreen_(fullscreen), overlay_(showFrames) {}
  ~WindowPresenter() override { Close(); }

  // Starts the SDL thread and waits until the window is open or has failed.
  bool Open(std::string* error) {
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    thread_ = std::thread([this, opened = std::move(opened)]() mutable { Run(opened); });
    *error = result.get();
    if (error->empty()) return true;
    thread_.join();
    return false;
  }

  void OnRefresh(const Frame& frame) override { frames_.Put(frame); }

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
    overlay_.OnViewerEvent(event, std::chrono::steady_clock::now());
    if (event.kind != ViewerEvent::Paused && event.kind != ViewerEvent::Resumed) return;
    // The drawing thread looks at it within one event poll.
    paused_.store(event.kind == ViewerEvent::Paused);
  }

  void OnSection(const SectionStart& section) override { overlay_.OnSection(section); }

  // The screen is often black at a report, so the title bar says what
  // happened and what to do.
  void OnErrorReport(const ErrorReport& report) override {
    std::lock_guard lock(mutex_);
    title_ = UserLine(ErrorReportLine(report)) + " - press a key";
  }

  bool Interactive() const override { return true; }

  bool Finish(const ShowEnd&) override {
    Close();
    return true;
  }

 private:
  void Close() {
    if (!thread_.joinable()) return;
    frames_.Quit();
    thread_.join();
  }

  void Run(std::promise<std::string>& opened) {
    std::string error = OpenWindow();
    opened.set_value(error);
    if (error.empty()) {
      Loop();
    }
    CloseWindow();
  }

  std::string OpenWindow() {
    // Ctrl+C is the program's to handle, not a window-close event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
    videoStarted_ = true;
    SDL_Rect desktop{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
    }
    const WindowSize size = DefaultWindowSize(desktop.w, desktop.h);
    window_ = SDL_CreateWindow("tarnwick2d", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowMinimumSize(window_, 160, 120);
    SetIcon();
    const bool ownMemory = WindowHasMemoryOfItsOwn();
    if (ownMemory && !GpuPresent() && !RendererChosenByUser()) return OpenSoftwareDrawing();
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ != nullptr && ownMemory && DrawsInSoftware(renderer_) && !RendererChosenByUser()) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      return OpenSoftwareDrawing();
    }
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    maxTextureSide_ = kMaxTextureSide;
    if (info.max_texture_width > 0) maxTextureSide_ = std::min(maxTextureSide_, info.max_texture_width);
    if (info.max_texture_height > 0) maxTextureSide_ = std::min(maxTextureSide_, info.max_texture_height);

    graphicsTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kScreenWidth, kScreenHeight);
    textTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kTextImageWidth,
                                     kTextImageHeight);
    if (graphicsTexture_ == nullptr || textTexture_ == nullptr)
      return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_SetTextureScaleMode(graphicsTexture_, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(textTexture_, SDL_ScaleModeNearest);

    NoteHostRefresh();
    // The window is there at once, black until the first frame.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return "";
  }

  // Without a graphics processor, OpenGL is drawn by the CPU (llvmpipe,
  // softpipe, swrast), at many times the cost of putting the finished
  // picture into the window's own memory: the window then draws itself.
  static bool GpuPresent() {
    glob_t found{};
    const bool any = ::glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 || ::access("/dev/nvidia0", F_OK) == 0;
    globfree(&found);
    return any;
  }
  // SDL's Wayland driver gives a window no memory to draw into: its window
  // surface is itself a texture of an OpenGL renderer, so drawing in
  // software would only add a copy.
  static bool WindowHasMemoryOfItsOwn() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "wayland") != 0;
  }
  static bool RendererChosenByUser() {
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    return driver != nullptr && *driver != '\0';
  }
  // An OpenGL renderer on a CPU rasteriser, as on a display without GPU access.
  static bool DrawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (name == nullptr) return false;
    const std::string drawnBy(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
      if (drawnBy.find(cpu) != std::string::npos) return true;
    return false;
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
      window_ = SDL_CreateWindow("tarnwick2d", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 flags | SDL_WINDOW_ALLOW_HIGHDPI);
      if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
      SDL_SetWindowMinimumSize(window_, 160, 120);
      SetIcon();
    }
    if (SDL_GetWindowSurface(window_) == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();
    software_ = true;
    NoteHostRefresh();
    RenderInSoftware(nullptr);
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
    if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
    overlayTexture_ = nullptr;
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (graphicsTexture_) SDL_DestroyTexture(graphicsTexture_);
    if (textTexture_) SDL_DestroyTexture(textTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    upscaled_ = graphicsTexture_ = textTexture_ = nullptr;
    renderer_ = nullptr;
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
      {
        std::lock_guard lock(mutex_);
        title.swap(title_);
      }
      // The title bar says what the picture may not (a pause, a report), where the taskbar shows it.
      if (paused != titleSaysPaused_ || !title.empty()) {
        titleSaysPaused_ = paused;
        if (!title.empty()) titleBase_.swap(title);
        title.clear();
        SDL_SetWindowTitle(window_, (titleBase_ + (paused ? " (paused)" : "")).c_str());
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
      std::vector<std::string> overlay = haveFrame ? overlay_.Lines(shown->number, Clock::now()) : std::vector<std::string>{};
      if (overlay != overlayLines_) {
        overlayLines_.swap(overlay);
        overlayChanged_ = true;
        redraw = true;
      }
      if (redraw || shotRequested_) {
        Render(haveFrame ? shown.get() : nullptr);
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
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        upscaled_ = nullptr;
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

  void Upload(const FrameCopy& frame) {
    if (frame.mode == ScreenMode::Text) {
      const RgbImage image = RenderTextScreen(frame.text.data());
      SDL_UpdateTexture(textTexture_, nullptr, image.rgb.data(), image.width * 3);
      return;
    }
    const std::array<uint32_t, 256> colours = PackedColours(frame.colours.data());
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(graphicsTexture_, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < kScreenHeight; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
      const uint8_t* source = frame.pixels.data() + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(graphicsTexture_);
  }

  // The whole-factor nearest-neighbour stage, remade when the picture's size
  // or the mode changes.
  SDL_Texture* Upscaled(ScreenMode mode, const PictureRect& picture) {
    const int w = ImageWidth(mode), h = ImageHeight(mode);
    const UpscaleFactors f = SharpUpscale(w, h, picture, maxTextureSide_);
    if (upscaled_ == nullptr || upscaledWidth_ != w * f.x || upscaledHeight_ != h * f.y) {
      if (upscaled_) SDL_DestroyTexture(upscaled_);
      upscaledWidth_ = w * f.x;
      upscaledHeight_ = h * f.y;
      upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaledWidth_,
                                    upscaledHeight_);
      if (upscaled_) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    }
    return upscaled_;
  }

  // The frame as 32-bit pixels (0xAARRGGBB) at its own size.
  void Unpack(const FrameCopy& frame, std::vector<uint32_t>* pixels, int* width, int* height) {
    if (frame.mode == ScreenMode::Text) {
      const RgbImage image = RenderTextScreen(frame.text.data());
      *width = image.width;
      *height = image.height;
      pixels->resize(static_cast<size_t>(image.width) * image.height);
      for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = PackedColour(&image.rgb[3 * i]);
      return;
    }
    const std::array<uint32_t, 256> colours = PackedColours(frame.colours.data());
    *width = kScreenWidth;
    *height = kScreenHeight;
    pixels->resize(kScreenBytes);
    for (int i = 0; i < kScreenBytes; ++i) (*pixels)[i] = colours[frame.pixels[i]];
  }

  void RenderInSoftware(const FrameCopy* frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after every resize
    if (surface == nullptr) return;
    // Our pixels are 0xAARRGGBB; a window of another layout gets them converted.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    PictureRect picture;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (surface != drawnSurface_ || surface->w != drawnWidth_ || surface->h != drawnHeight_ || frame == nullptr) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      drawnSurface_ = surface;
      drawnWidth_ = surface->w;
      drawnHeight_ = surface->h;
      drawnMode_ = -1;
    }
    if (frame != nullptr) {
      picture = FitPicture(surface->w, surface->h, DisplayAspect(frame->mode, squarePixels_));
      // The mode's picture may be another shape: the bars around it go black.
      if (drawnMode_ != static_cast<int>(frame->mode)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        drawnMode_ = static_cast<int>(frame->mode);
      }
      int width = 0, height = 0;
      Unpack(*frame, &unpacked_, &width, &height);
      if (direct) {
        auto* pixels = static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(picture.y) * (surface->pitch / 4) +
                       picture.x;
        scaler_.Scale(unpacked_.data(), width, height, pixels, surface->pitch / 4, picture.width, picture.height);
      } else {
        scaled_.resize(static_cast<size_t>(picture.width) * picture.height);
        scaler_.Scale(unpacked_.data(), width, height, scaled_.data(), picture.width, picture.width, picture.height);
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), picture.width, picture.height, 32,
                                                               picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
        if (from != nullptr) SDL_BlitSurface(from, nullptr, surface, &target);
        SDL_FreeSurface(from);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      }
    }
    if (shotRequested_) {
      shotRequested_ = false;
      if (frame != nullptr) SaveShot(*frame, surface->w, surface->h);
    }
    if (frame != nullptr && direct) DrawOverlayInSoftware(surface, picture);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

  void Render(const FrameCopy* frame) {
    if (software_) {
      RenderInSoftware(frame);
      return;
    }
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    PictureRect picture;
    if (frame != nullptr) {
      picture = FitPicture(outputWidth, outputHeight, DisplayAspect(frame->mode, squarePixels_));
      Upload(*frame);
      SDL_Texture* source = frame->mode == ScreenMode::Text ? textTexture_ : graphicsTexture_;
      SDL_Texture* sharp = Upscaled(frame->mode, picture);
      const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
      if (sharp != nullptr && SDL_SetRenderTarget(renderer_, sharp) == 0) {
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, sharp, nullptr, &target);
      } else {
        SDL_RenderCopy(renderer_, source, nullptr, &target);
      }
    }
    // The shot is of the frame, not of the window: no overlay in it.
    if (shotRequested_) {
      shotRequested_ = false;
      if (frame != nullptr) SaveShot(*frame, outputWidth, outputHeight);
    }
    if (frame != nullptr) DrawOverlay(picture);
    SDL_RenderPresent(renderer_);
  }

  // The viewer's lines over the bottom of the picture.
  void DrawOverlay(const PictureRect& picture) {
    if (overlayLines_.empty()) return;
    if (overlayChanged_ || overlayTexture_ == nullptr) {
      overlayChanged_ = false;
      if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
      overlayPicture_ = DrawOverlayLines(overlayLines_);
      overlayTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                          overlayPicture_.width, overlayPicture_.height);
      if (overlayTexture_ == nullptr) return;
      SDL_SetTextureBlendMode(overlayTexture_, SDL_BLENDMODE_BLEND);
      SDL_UpdateTexture(overlayTexture_, nullptr, overlayPicture_.pixels.data(), overlayPicture_.width * 4);
    }
    if (overlayTexture_ == nullptr) return;
    const OverlayPlace place = PlaceOverlay(picture, overlayPicture_.width, overlayPicture_.height);
    const SDL_Rect part{0, 0, place.width / place.scale, overlayPicture_.height};
    const SDL_Rect where{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer_, overlayTexture_, &part, &where);
  }

  // The same lines blended into the window's memory (0xAARRGGBB pixels).
  void DrawOverlayInSoftware(SDL_Surface* surface, const PictureRect& picture) {
    if (overlayLines_.empty()) return;
    if (overlayChanged_ || overlayPicture_.pixels.empty()) {
      overlayChanged_ = false;
      overlayPicture_ = DrawOverlayLines(overlayLines_);
    }
    const OverlayPlace where = PlaceOverlay(picture, overlayPicture_.width, overlayPicture_.height);
    const int scale = where.scale;
    for (int y = std::max(0, where.y); y < where.y + where.height && y < surface->h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch);
      const uint32_t* source =
          overlayPicture_.pixels.data() + static_cast<size_t>((y - where.y) / scale) * overlayPicture_.width;
      for (int x = where.x; x < where.x + where.width && x < surface->w; ++x) {
        const uint32_t over = source[(x - where.x) / scale], alpha = over >> 24;
        uint32_t& under = row[x];
        uint32_t mixed = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
          mixed |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
        }
        under = mixed;
      }
    }
  }

  // The frame on the screen, at the largest whole scale the window holds.
  void SaveShot(const FrameCopy& frame, int windowWidth, int windowHeight) {
    std::string error;
    const std::string path =
        SaveScreenshot(frame, ShotScale(windowWidth, windowHeight, squarePixels_), squarePixels_, ShotFolder(), &error);
    if (path.empty()) {
      ReportToUser(error);
    } else {
      ReportToUser("screenshot saved to " + path);
    }
  }

  const bool squarePixels_;
  const bool fullscreen_;
  std::thread thread_;

  // Shared with the machine's thread.
  FrameHandOff frames_;
  std::atomic<bool> paused_{false};
  ViewerOverlay overlay_;
  std::mutex mutex_;         // for the two below
  std::vector<std::string> keys_;
  std::string title_;  // a new window title, once

  // The SDL thread's own.
  using Clock = std::chrono::steady_clock;
  Clock::time_point notBefore_{};
  Clock::duration hostRefresh_ = std::chrono::microseconds(16667);
  bool videoStarted_ = false;
  bool shotRequested_ = false;
  bool titleSaysPaused_ = false;
  std::vector<std::string> overlayLines_;
  OverlayPicture overlayPicture_;  // the lines drawn
  bool overlayChanged_ = false;
  SDL_Texture* overlayTexture_ = nullptr;
  std::string titleBase_ = "tarnwick2d";
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphicsTexture_ = nullptr;
  SDL_Texture* textTexture_ = nullptr;
  SDL_Texture* upscaled_ = nullptr;
  int upscaledWidth_ = 0;
  int upscaledHeight_ = 0;
  int maxTextureSide_ = kMaxTextureSide;
  // Drawing in software: the window's memory as last drawn into.
  bool software_ = false;
  SharpScaler scaler_;
  std::vector<uint32_t> unpacked_, scaled_;
  SDL_Surface* drawnSurface_ = nullptr;
  int drawnWidth_ = 0, drawnHeight_ = 0;
  int drawnMode_ = -1;
};

}  // namespace

std::string PcKeyFor(int32_t sdlKeycode, uint16_t sdlModifiers) {
  switch (sdlKeycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return "\t";
    default:
      break;
  }
  // Ctrl with a letter gives the control character, as on the PC.
  if ((sdlModifiers & KMOD_CTRL) && sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
    return std::string(1, static_cast<char>(sdlKeycode - SDLK_a + 1));
  for (const ScanKey& k : kScanKeys) {
    if (k.key == sdlKeycode) return std::string{'\0', static_cast<char>(k.scanCode)};
  }
  return "";
}

std::string PcKeysForText(const char* utf8) {
  std::string keys;
  for (const char* p = utf8; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F) keys.push_back(static_cast<char>(c));
  }
  return keys;
}

std::unique_ptr<MachineObserver> OpenSdlWindowPresenter(const PresenterOptions& options, std::string* error) {
  auto presenter = std::make_unique<WindowPresenter>(options.squarePixels, options.fullscreen, options.expectedFrames);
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
