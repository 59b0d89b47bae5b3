// Drawing through an SDL renderer, on the graphics processor where there is
// one. Per frame: 32-bit colour through the DAC (or the text screen through
// our font) -> streaming texture -> whole-factor nearest-neighbour upscale
// into a target texture -> smooth scale into the picture rectangle.
#pragma once

#include <SDL.h>

#include <string>

#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "present/window/module/window_drawing.h"

class GpuDrawing : public WindowDrawing {
 public:
  enum class Opening { Opened, DrawnByCpu, Failed };

  explicit GpuDrawing(bool squarePixels) : squarePixels_(squarePixels) {}
  ~GpuDrawing() override;
  // DrawnByCpu: the renderer would be OpenGL on a CPU rasteriser, where the
  // window's own memory is cheaper (nothing is kept open then).
  Opening Open(SDL_Window* window, std::string* error);

  void Draw(const FrameCopy* frame, const OverlayText& overlay) override;
  void OutputSize(int* width, int* height) override;
  void Reset() override;

 private:
  void Upload(const FrameCopy& frame);
  SDL_Texture* Upscaled(ScreenMode mode, const PictureRect& picture);
  void DrawOverlay(const PictureRect& picture, const OverlayText& overlay);

  const bool squarePixels_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphicsTexture_ = nullptr;
  SDL_Texture* textTexture_ = nullptr;
  SDL_Texture* upscaled_ = nullptr;
  int upscaledWidth_ = 0;
  int upscaledHeight_ = 0;
  int maxTextureSide_ = 0;
  OverlayPicture overlayPicture_;  // the lines drawn
  SDL_Texture* overlayTexture_ = nullptr;
};
