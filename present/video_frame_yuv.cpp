/*
 * Turns one screen frame into raw planar Y'CbCr: the whole luma plane, then Cb, then Cr, each
 * chroma plane a quarter of the luma's size. VideoFrameYuv sizes the buffer and takes one of three
 * paths. Text is rendered, resampled and converted pixel by pixel, while graphics convert the
 * palette once and then only look colours up. Text and unenlarged graphics go through WritePlanes;
 * enlarged graphics fill the planes directly, copying repeated rows.
 */
#include "present/video_frame_yuv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "present/image_resample.h"
#include "present/text_screen_image.h"

YuvColour Bt709(uint8_t r, uint8_t g, uint8_t b) {
  // E'y = 0.2126 R' + 0.7152 G' + 0.0722 B'; Cb, Cr are the scaled colour
  // differences; studio range puts Y' in 16..235 and Cb, Cr in 16..240.
  const double rn = r / 255.0, gn = g / 255.0, bn = b / 255.0;
  const double ey = 0.2126 * rn + 0.7152 * gn + 0.0722 * bn;
  // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both differences into
  // -0.5..0.5. Pure blue has ey = 0.0722, so cb = 0.9278 / 1.8556 = 0.5, stored as 128 + 112 =
  // 240.
  const double cb = (bn - ey) / 1.8556, cr = (rn - ey) / 1.5748;
  auto level = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {level(16 + 219 * ey), level(128 + 224 * cb), level(128 + 224 * cr)};
}

namespace {
// Planar 4:2:0 from any picture given as a colour per pixel; each chroma
// sample is the mean of the 2x2 pixels it stands for.
template <typename ColourAt>
void WritePlanes(int width, int height, ColourAt colourAt, uint8_t* out) {
  uint8_t* luma = out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *luma++ = colourAt(x, y).y;
  uint8_t* cb = out + static_cast<size_t>(width) * height;
  uint8_t* cr = cb + static_cast<size_t>(width / 2) * (height / 2);
  // Width and height must be even: an odd size would ask for a pixel beyond the edge and write
  // more chroma samples than the planes hold.
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      const YuvColour a = colourAt(x, y), b = colourAt(x + 1, y), c = colourAt(x, y + 1), d = colourAt(x + 1, y + 1);
      *cb++ = static_cast<uint8_t>((a.u + b.u + c.u + d.u + 2) / 4);
      *cr++ = static_cast<uint8_t>((a.v + b.v + c.v + d.v + 2) / 4);
    }
  }
}
}  // namespace

void VideoFrameYuv(const Frame& frame, const VideoGeometry& g, std::vector<uint8_t>* yuv) {
  yuv->resize(static_cast<size_t>(g.inputWidth) * g.inputHeight * 3 / 2);
  if (frame.mode == ScreenMode::Text) {
    // Resampling can blend the text colours into new ones, so a palette table won't do. The
    // converted pixels are kept because WritePlanes asks for each one twice, for luma and for
    // chroma.
    const RgbImage text = ResampleImage(RenderTextScreen(frame.text), g.inputWidth, g.inputHeight);
    std::vector<YuvColour> colours(static_cast<size_t>(g.inputWidth) * g.inputHeight);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = Bt709(text.rgb[3 * i], text.rgb[3 * i + 1], text.rgb[3 * i + 2]);
    WritePlanes(g.inputWidth, g.inputHeight, [&](int x, int y) { return colours[static_cast<size_t>(y) * g.inputWidth + x]; },
                yuv->data());
    return;
  }
  // 256 conversions per frame instead of one per pixel.
  std::array<YuvColour, 256> palette;
  for (int i = 0; i < 256; ++i)
    palette[i] = Bt709(frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]);
  const int across = g.inputWidth / kScreenWidth, down = g.verticalFactor;
  const uint8_t* pixels = frame.pixels;
  if (across == 1 && down == 1) {
    WritePlanes(g.inputWidth, g.inputHeight, [&](int x, int y) { return palette[pixels[y * kScreenWidth + x]]; },
                yuv->data());
    return;
  }
  // Enlarged: each source row is converted once and repeated, and chroma
  // rows that cover the same two source rows are copies of each other.
  const int width = g.inputWidth, chromaWidth = width / 2;
  std::vector<int> column(static_cast<size_t>(width));
  // The input width must be a whole multiple of kScreenWidth, or x / across would run past the end
  // of a source row.
  for (int x = 0; x < width; ++x) column[x] = x / across;
  uint8_t* luma = yuv->data();
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    uint8_t* row = luma + static_cast<size_t>(sy) * down * width;
    const uint8_t* source = pixels + sy * kScreenWidth;
    for (int x = 0; x < width; ++x) row[x] = palette[source[column[x]]].y;
    for (int r = 1; r < down; ++r) std::memcpy(row + static_cast<size_t>(r) * width, row, width);
  }
  uint8_t* cb = luma + static_cast<size_t>(width) * g.inputHeight;
  uint8_t* cr = cb + static_cast<size_t>(chromaWidth) * (g.inputHeight / 2);
  // No source row is -1, so the first chroma row is computed, never copied from before the plane.
  int lastUpper = -1, lastLower = -1;
  for (int cy = 0; cy < g.inputHeight / 2; ++cy) {
    uint8_t* cbRow = cb + static_cast<size_t>(cy) * chromaWidth;
    uint8_t* crRow = cr + static_cast<size_t>(cy) * chromaWidth;
    // With down = 4, chroma rows 0 and 1 both lie within source row 0, so the second is a copy.
    // With down = 3, chroma row 1 straddles source rows 0 and 1 and needs its own average.
    const int upper = 2 * cy / down, lower = (2 * cy + 1) / down;
    if (upper == lastUpper && lower == lastLower) {
      std::memcpy(cbRow, cbRow - chromaWidth, chromaWidth);
      std::memcpy(crRow, crRow - chromaWidth, chromaWidth);
      continue;
    }
    lastUpper = upper;
    lastLower = lower;
    const uint8_t* top = pixels + upper * kScreenWidth;
    const uint8_t* bottom = pixels + lower * kScreenWidth;
    for (int cx = 0; cx < chromaWidth; ++cx) {
      const int left = column[2 * cx], right = column[2 * cx + 1];
      const YuvColour &a = palette[top[left]], &b = palette[top[right]], &c = palette[bottom[left]],
                      &d = palette[bottom[right]];
      cbRow[cx] = static_cast<uint8_t>((a.u + b.u + c.u + d.u + 2) / 4);
      crRow[cx] = static_cast<uint8_t>((a.v + b.v + c.v + d.v + 2) / 4);
    }
  }
}
