/*
 * Turns palette indices or text into RGB bytes, and a colour table into packed pixels.
 */
#include "present/common/frame_pixels.h"

#include <cstring>

#include "present/common/text_screen_image.h"

RgbImage FramePicture(const Frame& frame) {
  if (frame.mode == ScreenMode::Text) return RenderTextScreen(frame.text);
  RgbImage image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.rgb.resize(kScreenBytes * 3);
  // Index 5 at pixel 2 copies colours[15..17] to rgb[6..8].
  for (int i = 0; i < kScreenBytes; ++i) std::memcpy(&image.rgb[3 * i], &frame.colours[3 * frame.pixels[i]], 3);
  return image;
}

std::array<uint32_t, 256> PackedColours(const uint8_t* colours) {
  std::array<uint32_t, 256> packed;
  for (int i = 0; i < 256; ++i) packed[i] = PackedColour(colours + 3 * i);
  return packed;
}
