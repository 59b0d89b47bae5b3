// Drawing through an SDL renderer, on the graphics processor where there is
// one. Per frame: 32-bit colour through the DAC (or the text screen through
// our font) -> streaming texture -> whole-factor nearest-neighbour upscale
// into a target texture -> smooth scale into the picture rectangle. The CRT
// look is drawn with plain blending (crt_look.h): the base picture, then the
// beam picture multiplied by the lines' weights and added.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "present/common/crt_look.h"
#include "present/common/presenter_options.h"
#include "present/common/viewer_overlay.h"
#include "present/common/viewport.h"
#include "present/window/module/window_drawing.h"

class GpuDrawing : public WindowDrawing {
 public:
  enum class Opening { Opened, DrawnByCpu, Failed };

  GpuDrawing(bool squarePixels, PictureLook look) : squarePixels_(squarePixels), look_(look) {}
  ~GpuDrawing() override;
  // DrawnByCpu: the renderer would be OpenGL on a CPU rasteriser, where the
  // window's own memory is cheaper (nothing is kept open then).
  Opening Open(SDL_Window* window, std::string* error);

  void Draw(const FrameCopy* frame, const OverlayText& overlay) override;
  void OutputSize(int* width, int* height) override;
  void Reset() override;

 private:
  void Upload(const FrameCopy& frame);
  // The CRT look's two pictures and the weights of its lines, for the picture's size.
  bool UploadCrt(const FrameCopy& frame, const PictureRect& picture);
  void DrawCrt(ScreenMode mode, const PictureRect& picture);
  SDL_Texture* Upscaled(ScreenMode mode, const PictureRect& picture);
  void DrawOverlay(const PictureRect& picture, const OverlayText& overlay);

  const bool squarePixels_;
  const PictureLook look_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphicsTexture_ = nullptr;
  SDL_Texture* textTexture_ = nullptr;
  SDL_Texture* upscaled_ = nullptr;
  int upscaledWidth_ = 0;
  int upscaledHeight_ = 0;
  int maxTextureSide_ = 0;
  // The CRT look: base and beam at the frame's size, the beam enlarged,
  // and the lines' weights at the picture's.
  CrtPattern crtPattern_;
  SDL_Texture* baseTexture_ = nullptr;
  SDL_Texture* beamTexture_ = nullptr;
  SDL_Texture* beamPicture_ = nullptr;
  SDL_Texture* weights_ = nullptr;
  std::vector<uint32_t> base_, beam_;
  OverlayPicture overlayPicture_;  // the lines drawn
  SDL_Texture* overlayTexture_ = nullptr;
};
