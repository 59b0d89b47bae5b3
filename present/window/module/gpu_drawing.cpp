/*
 * Draws each frame by uploading it to textures and letting the renderer enlarge and combine them.
 * Open comes first, since it makes the renderer and the two plain textures the other methods use.
 * Draw then runs the whole path: UploadCrt and DrawCrt for the CRT look, or, without that look or
 * when UploadCrt returns false, Upload and the copies by way of Upscaled. Both looks share
 * upscaled_, and textures that depend on a size are kept from frame to frame until it changes or
 * Reset drops them. The overlay goes on last, just before the frame is presented.
 */
#include "present/window/module/gpu_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "present/common/frame_pixels.h"
#include "present/common/text_screen_image.h"
#include "present/window/module/drawing_choice.h"

namespace {
// Intermediate textures stay below this side even if the renderer allows more.
constexpr int kMaxTextureSide = 8192;
}  // namespace

// Textures go before the renderer: SDL_DestroyRenderer frees the textures still belonging to it,
// so destroying them afterwards would touch freed memory. The pointers are tested because Open can
// fail half way, and the CRT and overlay textures are made only when first needed.
GpuDrawing::~GpuDrawing() {
  for (SDL_Texture* texture : {baseTexture_, beamTexture_, beamPicture_, weights_})
    if (texture) SDL_DestroyTexture(texture);
  if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
  if (upscaled_) SDL_DestroyTexture(upscaled_);
  if (graphicsTexture_) SDL_DestroyTexture(graphicsTexture_);
  if (textTexture_) SDL_DestroyTexture(textTexture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

GpuDrawing::Opening GpuDrawing::Open(SDL_Window* window, std::string* error) {
  renderer_ = SDL_CreateRenderer(window, -1,
                                 SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  // The question needs a live renderer, as the answer comes from the name it reports. On yes the
  // renderer is destroyed and the pointer cleared, so that the destructor does not free it again
  // and the caller can use the window's surface.
  if (renderer_ != nullptr && CpuDrawsBetterThan(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return Opening::DrawnByCpu;
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) {
    *error = std::string("cannot draw in the window: ") + SDL_GetError();
    return Opening::Failed;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  maxTextureSide_ = kMaxTextureSide;
  // A limit of 0 means the renderer names none, and the constant stands. The smaller side counts
  // for both directions: 16384 by 4096 gives min(8192, 16384) = 8192, then min(8192, 4096) = 4096.
  if (info.max_texture_width > 0) maxTextureSide_ = std::min(maxTextureSide_, info.max_texture_width);
  if (info.max_texture_height > 0) maxTextureSide_ = std::min(maxTextureSide_, info.max_texture_height);

  graphicsTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                       kScreenHeight);
  textTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kTextImageWidth,
                                   kTextImageHeight);
  if (graphicsTexture_ == nullptr || textTexture_ == nullptr) {
    *error = std::string("cannot draw in the window: ") + SDL_GetError();
    return Opening::Failed;
  }
  SDL_SetTextureScaleMode(graphicsTexture_, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(textTexture_, SDL_ScaleModeNearest);
  // The window is there at once, black until the first frame.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return Opening::Opened;
}

void GpuDrawing::OutputSize(int* width, int* height) { SDL_GetRendererOutputSize(renderer_, width, height); }

void GpuDrawing::Reset() {
  // Nothing is remade here: null pointers are the signal. Upscaled makes its texture again when it
  // finds none, and a null weights_ has UploadCrt rebuild the pattern, the weights and
  // beamPicture_.
  for (SDL_Texture** texture : {&upscaled_, &beamPicture_, &weights_}) {
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  crtPattern_ = {};
}

namespace {
uint8_t Level(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// One colour's base or beam (crt_look.h), channel by channel.
template <typename Part>
uint32_t Split(uint32_t colour, Part part) {
  return 0xFF000000u | uint32_t{Level(part((colour >> 16) & 0xFF))} << 16 |
         uint32_t{Level(part((colour >> 8) & 0xFF))} << 8 | Level(part(colour & 0xFF));
}
}  // namespace

// Prepares what DrawCrt reads. The weights depend only on sizes and are kept while these hold; the
// base and beam pixels are worked out on each successful call. A false return leaves the window
// untouched, so Draw can go on with the plain look.
bool GpuDrawing::UploadCrt(const FrameCopy& frame, const PictureRect& picture) {
  const int w = ImageWidth(frame.mode), h = ImageHeight(frame.mode);
  if (crtPattern_.width != picture.width || crtPattern_.height != picture.height || crtPattern_.columns != w ||
      weights_ == nullptr) {
    crtPattern_ = MakeCrtPattern(picture.width, picture.height, w, h);
    for (SDL_Texture** texture : {&beamPicture_, &weights_}) {
      if (*texture) SDL_DestroyTexture(*texture);
      *texture = nullptr;
    }
    if (picture.width > maxTextureSide_ || picture.height > maxTextureSide_) return false;
    beamPicture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, picture.width,
                                     picture.height);
    weights_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, picture.width,
                                 picture.height);
    if (beamPicture_ == nullptr || weights_ == nullptr) return false;
    // Copying weights_ multiplies what the target holds, and copying beamPicture_ adds to it. With
    // a base of 60, a beam of 150 and a weight of 128, a channel ends near 60 + 150 * 128 / 255 =
    // 135.
    SDL_SetTextureBlendMode(beamPicture_, SDL_BLENDMODE_ADD);
    SDL_SetTextureBlendMode(weights_, SDL_BLENDMODE_MOD);
    std::vector<uint32_t> weights(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        weights[static_cast<size_t>(y) * picture.width + x] = 0xFF000000u |
                                                              uint32_t{Level(255 * crtPattern_.Weight(x, y, 0))} << 16 |
                                                              uint32_t{Level(255 * crtPattern_.Weight(x, y, 1))} << 8 |
                                                              Level(255 * crtPattern_.Weight(x, y, 2));
    SDL_UpdateTexture(weights_, nullptr, weights.data(), picture.width * 4);
  }
  // The pixel count of base_ stands for the size the textures were made at. It is resized only
  // after both textures exist, and a failure below leaves a null pointer, so the next call tries
  // again.
  if (baseTexture_ == nullptr || beamTexture_ == nullptr || base_.size() != static_cast<size_t>(w) * h) {
    for (SDL_Texture** texture : {&baseTexture_, &beamTexture_}) {
      if (*texture) SDL_DestroyTexture(*texture);
      *texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (*texture == nullptr) return false;
      SDL_SetTextureScaleMode(*texture, SDL_ScaleModeNearest);
    }
    base_.resize(static_cast<size_t>(w) * h);
    beam_.resize(base_.size());
  }
  const auto base = [&](uint32_t c) {
    return Split(c, [&](uint32_t v) { return crtPattern_.Base(static_cast<int>(v)); });
  };
  const auto beam = [&](uint32_t c) {
    return Split(c, [&](uint32_t v) { return crtPattern_.Beam(static_cast<int>(v)); });
  };
  if (frame.mode == ScreenMode::Text) {
    const RgbImage image = RenderTextScreen(frame.text.data());
    for (size_t i = 0; i < base_.size(); ++i) {
      const uint32_t c = PackedColour(&image.rgb[3 * i]);
      base_[i] = base(c);
      beam_[i] = beam(c);
    }
  } else {
    // Through the 256 colours: two conversions each, not two a pixel.
    const std::array<uint32_t, 256> colours = PackedColours(frame.colours.data());
    std::array<uint32_t, 256> bases, beams;
    for (int i = 0; i < 256; ++i) {
      bases[i] = base(colours[i]);
      beams[i] = beam(colours[i]);
    }
    for (size_t i = 0; i < base_.size(); ++i) {
      base_[i] = bases[frame.pixels[i]];
      beam_[i] = beams[frame.pixels[i]];
    }
  }
  SDL_UpdateTexture(baseTexture_, nullptr, base_.data(), w * 4);
  SDL_UpdateTexture(beamTexture_, nullptr, beam_.data(), w * 4);
  return true;
}

// The base picture enlarged sharp into the picture, then the beam picture
// enlarged the same way, times the weights, added over it.
void GpuDrawing::DrawCrt(ScreenMode mode, const PictureRect& picture) {
  SDL_Texture* sharp = Upscaled(mode, picture);
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  if (sharp == nullptr) return;
  SDL_SetRenderTarget(renderer_, sharp);
  SDL_RenderCopy(renderer_, baseTexture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, sharp, nullptr, &target);
  // The same texture serves twice, so the base has to reach the window before the beam overwrites
  // it here.
  SDL_SetRenderTarget(renderer_, sharp);
  SDL_RenderCopy(renderer_, beamTexture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, beamPicture_);
  SDL_RenderCopy(renderer_, sharp, nullptr, nullptr);
  // The weights are applied in beamPicture_, off the window, because multiplying in the window
  // would darken the base as well. Both textures have the picture's size, so each weight meets its
  // own pixel.
  SDL_RenderCopy(renderer_, weights_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, beamPicture_, nullptr, &target);
}

void GpuDrawing::Upload(const FrameCopy& frame) {
  if (frame.mode == ScreenMode::Text) {
    const RgbImage image = RenderTextScreen(frame.text.data());
    SDL_UpdateTexture(textTexture_, nullptr, image.rgb.data(), image.width * 3);
    return;
  }
  const std::array<uint32_t, 256> colours = PackedColours(frame.colours.data());
  void* texels = nullptr;
  int pitch = 0;
  // A failed lock leaves the texture with its earlier picture. After a successful one every pixel
  // is written, as SDL does not promise that the locked memory still holds the old ones.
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
SDL_Texture* GpuDrawing::Upscaled(ScreenMode mode, const PictureRect& picture) {
  const int w = ImageWidth(mode), h = ImageHeight(mode);
  const UpscaleFactors f = SharpUpscale(w, h, picture, maxTextureSide_);
  // The resulting size is compared, so a picture that moves or grows without changing the factors
  // keeps its texture. If creation fails the caller gets null, and the null pointer makes the next
  // call try again.
  if (upscaled_ == nullptr || upscaledWidth_ != w * f.x || upscaledHeight_ != h * f.y) {
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    upscaledWidth_ = w * f.x;
    upscaledHeight_ = h * f.y;
    upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaledWidth_,
                                  upscaledHeight_);
    // Linear counts on the way out only. The frame's own textures are read with nearest on the way
    // in, so the smoothing works on blocks that are already enlarged.
    if (upscaled_) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
  }
  return upscaled_;
}

void GpuDrawing::Draw(const FrameCopy* frame, const OverlayText& overlay) {
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (frame != nullptr) {
    const PictureRect picture = FitPicture(outputWidth, outputHeight, DisplayAspect(frame->mode, squarePixels_));
    if (look_ == PictureLook::Crt && UploadCrt(*frame, picture)) {
      DrawCrt(frame->mode, picture);
      DrawOverlay(picture, overlay);
      SDL_RenderPresent(renderer_);
      return;
    }
    Upload(*frame);
    SDL_Texture* source = frame->mode == ScreenMode::Text ? textTexture_ : graphicsTexture_;
    SDL_Texture* sharp = Upscaled(frame->mode, picture);
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    if (sharp != nullptr && SDL_SetRenderTarget(renderer_, sharp) == 0) {
      SDL_RenderCopy(renderer_, source, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp, nullptr, &target);
    } else {
      // Without the intermediate texture the source is scaled to the picture in one
      // nearest-neighbour step, which still shows the frame but can make some pixels wider than
      // others.
      SDL_RenderCopy(renderer_, source, nullptr, &target);
    }
    DrawOverlay(picture, overlay);
  }
  SDL_RenderPresent(renderer_);
}

// The viewer's lines over the bottom of the picture.
void GpuDrawing::DrawOverlay(const PictureRect& picture, const OverlayText& overlay) {
  if (overlay.lines.empty()) return;
  if (overlay.changed || overlayTexture_ == nullptr) {
    if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
    overlayPicture_ = DrawOverlayLines(overlay.lines);
    overlayTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                        overlayPicture_.width, overlayPicture_.height);
    if (overlayTexture_ == nullptr) return;
    SDL_SetTextureBlendMode(overlayTexture_, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(overlayTexture_, nullptr, overlayPicture_.pixels.data(), overlayPicture_.width * 4);
  }
  const OverlayPlace place = PlaceOverlay(picture, overlayPicture_.width, overlayPicture_.height);
  // The part is measured in the overlay's own pixels and taken from the left, so lines too wide
  // for their place are cut, not squeezed. A place 600 wide at scale 2 takes the first 300
  // columns.
  const SDL_Rect part{0, 0, place.width / place.scale, overlayPicture_.height};
  const SDL_Rect where{place.x, place.y, place.width, place.height};
  SDL_RenderCopy(renderer_, overlayTexture_, &part, &where);
}
