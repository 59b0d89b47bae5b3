// Drawing by the CPU straight into the window's own memory, enlarged sharp
// by SharpScaler in one step, with the CRT look over it if asked for, the
// viewer's lines blended in.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "present/common/crt_look.h"
#include "present/common/presenter_options.h"
#include "present/common/sharp_scaler.h"
#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "present/window/module/window_drawing.h"

class SoftwareDrawing : public WindowDrawing {
 public:
  SoftwareDrawing(SDL_Window* window, bool squarePixels, PictureLook look)
      : window_(window), squarePixels_(squarePixels), look_(look) {}

  void Draw(const FrameCopy* frame, const OverlayText& overlay) override;
  void OutputSize(int* width, int* height) override;

 private:
  void Unpack(const FrameCopy& frame, int* width, int* height);
  void DrawOverlay(SDL_Surface* surface, const PictureRect& picture, const OverlayText& overlay);

  SDL_Window* const window_;
  const bool squarePixels_;
  const PictureLook look_;
  SharpScaler scaler_;
  CrtFilter crt_;
  std::vector<uint32_t> unpacked_, scaled_;
  OverlayPicture overlayPicture_;  // the lines drawn
  // The window's memory as last drawn into.
  SDL_Surface* drawnSurface_ = nullptr;
  int drawnWidth_ = 0, drawnHeight_ = 0;
  int drawnMode_ = -1;
};
