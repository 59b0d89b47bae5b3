/*
 * Makes the picture on the CPU and has SDL show it. Draw fetches the window's surface, Unpack
 * turns the frame into 32-bit pixels, and scaler_ enlarges them straight into the surface, or into
 * scaled_ for SDL to convert when the pixel layout differs. The surface, size and mode last drawn
 * are remembered, so the black bars are painted only when one of them changes or there is no
 * frame. The window is updated at the end, after the surface is unlocked.
 */
#include "present/window/module/software_drawing.h"

#include <algorithm>
#include <array>

#include "present/common/frame_pixels.h"
#include "present/common/text_screen_image.h"

void SoftwareDrawing::OutputSize(int* width, int* height) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  *width = surface ? surface->w : 0;
  *height = surface ? surface->h : 0;
}

// The frame as 32-bit pixels (0xAARRGGBB) at its own size.
void SoftwareDrawing::Unpack(const FrameCopy& frame, int* width, int* height) {
  if (frame.mode == ScreenMode::Text) {
    const RgbImage image = RenderTextScreen(frame.text.data());
    *width = image.width;
    *height = image.height;
    unpacked_.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < unpacked_.size(); ++i) unpacked_[i] = PackedColour(&image.rgb[3 * i]);
    return;
  }
  const std::array<uint32_t, 256> colours = PackedColours(frame.colours.data());
  *width = kScreenWidth;
  *height = kScreenHeight;
  unpacked_.resize(kScreenBytes);
  for (int i = 0; i < kScreenBytes; ++i) unpacked_[i] = colours[frame.pixels[i]];
}

void SoftwareDrawing::Draw(const FrameCopy* frame, const OverlayText& overlay) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after every resize
  if (surface == nullptr) return;
  // Our pixels are 0xAARRGGBB; a window of another layout gets them converted.
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // The address alone is not enough, since a new surface can land where the old one was, so the
  // size is compared too. A drawnMode_ of -1 stands for no mode and has the next frame clear the
  // bars again.
  if (surface != drawnSurface_ || surface->w != drawnWidth_ || surface->h != drawnHeight_ || frame == nullptr) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    drawnSurface_ = surface;
    drawnWidth_ = surface->w;
    drawnHeight_ = surface->h;
    drawnMode_ = -1;
  }
  if (frame != nullptr) {
    const PictureRect picture = FitPicture(surface->w, surface->h, DisplayAspect(frame->mode, squarePixels_));
    // The mode's picture may be another shape: the bars around it go black.
    if (drawnMode_ != static_cast<int>(frame->mode)) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      drawnMode_ = static_cast<int>(frame->mode);
    }
    int width = 0, height = 0;
    Unpack(*frame, &width, &height);
    if (direct) {
      // The pitch is in bytes, four to a pixel. With a pitch of 2560, y 10 and x 5 the picture
      // starts at pixel 10 * 640 + 5 = 6405.
      auto* pixels = static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(picture.y) * (surface->pitch / 4) +
                     picture.x;
      scaler_.Scale(unpacked_.data(), width, height, {pixels, surface->pitch / 4, picture.width, picture.height});
      if (look_ == PictureLook::Crt)
        crt_.Apply({pixels, surface->pitch / 4, picture.width, picture.height}, width, height);
      DrawOverlay(surface, picture, overlay);
    } else {
      scaled_.resize(static_cast<size_t>(picture.width) * picture.height);
      scaler_.Scale(unpacked_.data(), width, height, {scaled_.data(), picture.width, picture.width, picture.height});
      if (look_ == PictureLook::Crt)
        crt_.Apply({scaled_.data(), picture.width, picture.width, picture.height}, width, height);
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), picture.width, picture.height, 32,
                                                             picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
      // A surface must not be locked while SDL blits into it, so the lock is dropped for the copy
      // and taken again to pair with the unlock below. The surface made above borrows scaled_'s
      // memory, so scaled_ must not be resized before it is freed.
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
      if (from != nullptr) SDL_BlitSurface(from, nullptr, surface, &target);
      SDL_FreeSurface(from);
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

// The viewer's lines blended into the window's memory (0xAARRGGBB pixels).
void SoftwareDrawing::DrawOverlay(SDL_Surface* surface, const PictureRect& picture, const OverlayText& overlay) {
  if (overlay.lines.empty()) return;
  if (overlay.changed || overlayPicture_.pixels.empty()) overlayPicture_ = DrawOverlayLines(overlay.lines);
  const OverlayPlace where = PlaceOverlay(picture, overlayPicture_.width, overlayPicture_.height);
  const int scale = where.scale;
  // Rows above the window are skipped, but the source row is still counted from where.y: at
  // where.y = -4 and scale 2, drawing starts at y = 0 with source row 2.
  for (int y = std::max(0, where.y); y < where.y + where.height && y < surface->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            static_cast<size_t>(y) * surface->pitch);
    const uint32_t* source = overlayPicture_.pixels.data() +
                             static_cast<size_t>((y - where.y) / scale) * overlayPicture_.width;
    for (int x = where.x; x < where.x + where.width && x < surface->w; ++x) {
      const uint32_t over = source[(x - where.x) / scale], alpha = over >> 24;
      uint32_t& under = row[x];
      uint32_t mixed = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        // Adding 127 rounds to the nearest: 200 over 50 at alpha 128 gives (25600 + 6350 + 127) /
        // 255 = 125. Alpha 0 keeps the old value, 255 replaces it, and no result passes 255, so
        // none spills into the next channel.
        mixed |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
      }
      under = mixed;
    }
  }
}
