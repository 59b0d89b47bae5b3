/*
 * Turns a frame into the opaque pixels of a clip picture, in a size fixed by ClipGeometryFor. Text
 * frames are resampled to that size; graphics frames go through the palette and are then either
 * scaled to 4:3 or repeated as square blocks. The buffers are kept from call to call.
 */
#include "present/export/clip_picture.h"

#include <algorithm>

#include "present/common/image_resample.h"
#include "present/common/text_screen_image.h"

ClipGeometry ClipGeometryFor(int scale, bool squarePixels) {
  const int n = std::max(1, scale);
  // Scale 3 gives 960x720, or 960x600 with square pixels; scale 1 is 320x200 either way.
  if (n == 1 || squarePixels) return {kScreenWidth * n, kScreenHeight * n, n, false};
  return {320 * n, 240 * n, n, true};
}

namespace {
uint32_t Opaque(const uint8_t* rgb) {
  return 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}
}  // namespace

// The result refers to out_, so the next call overwrites it.
const std::vector<uint32_t>& ClipPicture::Make(const Frame& frame) {
  out_.resize(static_cast<size_t>(g_.width) * g_.height);
  if (frame.mode == ScreenMode::Text) {
    // The text screen's 720x400 cells averaged down (or up) to the size, as
    // the video does.
    const RgbImage text = ResampleImage(RenderTextScreen(frame.text), g_.width, g_.height);
    for (size_t i = 0; i < out_.size(); ++i) out_[i] = Opaque(&text.rgb[3 * i]);
    return out_;
  }
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = Opaque(frame.colours + 3 * i);
  if (g_.fourThree) {
    // The scaler takes 32-bit pixels, so the palette is applied first.
    source_.resize(kScreenBytes);
    for (int i = 0; i < kScreenBytes; ++i) source_[i] = palette[frame.pixels[i]];
    scaler_.Scale(source_.data(), kScreenWidth, kScreenHeight, {out_.data(), g_.width, g_.width, g_.height});
    return out_;
  }
  const int n = g_.scale;
  for (int y = 0; y < kScreenHeight; ++y) {
    // Source row y starts at output row y * n: at scale 3, row 2 fills rows 6 to 8, the first
    // drawn and the others copied from it.
    uint32_t* line = out_.data() + static_cast<size_t>(y) * n * g_.width;
    const uint8_t* row = frame.pixels + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) std::fill_n(line + x * n, n, palette[row[x]]);
    for (int copy = 1; copy < n; ++copy) std::copy_n(line, g_.width, line + static_cast<size_t>(copy) * g_.width);
  }
  return out_;
}
