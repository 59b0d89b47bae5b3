#include "present/export/crt_video_frame.h"

#include <array>

#include "present/common/crt_look.h"
#include "present/common/frame_pixels.h"
#include "present/common/sharp_scaler.h"
#include "present/export/video_frame_yuv.h"

namespace {
// BT.709 studio range in 16.16 fixed point, a table per channel: every
// pixel has its own colour after the look, too many for Bt709() each.
struct YuvTables {
  std::array<int32_t, 256> yr, yg, yb, ur, ug, ub, vr, vg, vb;
  YuvTables() {
    for (int c = 0; c < 256; ++c) {
      const double n = c / 255.0 * 65536;
      yr[c] = static_cast<int32_t>(219 * 0.2126 * n);
      yg[c] = static_cast<int32_t>(219 * 0.7152 * n);
      yb[c] = static_cast<int32_t>(219 * 0.0722 * n);
      // Cb = (B - Y) / 1.8556, Cr = (R - Y) / 1.5748, scaled by 224.
      ub[c] = static_cast<int32_t>(224 * (1 - 0.0722) / 1.8556 * n);
      ur[c] = static_cast<int32_t>(-224 * 0.2126 / 1.8556 * n);
      ug[c] = static_cast<int32_t>(-224 * 0.7152 / 1.8556 * n);
      vr[c] = static_cast<int32_t>(224 * (1 - 0.2126) / 1.5748 * n);
      vg[c] = static_cast<int32_t>(-224 * 0.7152 / 1.5748 * n);
      vb[c] = static_cast<int32_t>(-224 * 0.0722 / 1.5748 * n);
    }
  }
};

uint8_t Level(int32_t fixed, int offset) {
  const int32_t v = offset + ((fixed + 32768) >> 16);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The frame in the CRT look at the recording's size: a frame of a given
// size holds the picture between black bars.
const std::vector<uint32_t>& CrtPicture(const Frame& frame, const VideoGeometry& g) {
  // Kept from frame to frame: a recording converts thousands.
  static thread_local SharpScaler scaler;
  static thread_local CrtFilter crt;
  static thread_local std::vector<uint32_t> source, picture;
  const RgbImage image = FramePicture(frame);
  source.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < source.size(); ++i) source[i] = PackedColour(&image.rgb[3 * i]);
  const int width = g.width, height = g.height;
  picture.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  const int left = g.sized ? g.left : 0, top = g.sized ? g.top : 0;
  const int pictureWidth = g.sized ? g.pictureWidth : width, pictureHeight = g.sized ? g.pictureHeight : height;
  uint32_t* inside = picture.data() + static_cast<size_t>(top) * width + left;
  scaler.Scale(source.data(), image.width, image.height, {inside, width, pictureWidth, pictureHeight});
  crt.Apply({inside, width, pictureWidth, pictureHeight}, image.width, image.height);
  return picture;
}
}  // namespace

void CrtVideoFrameYuv(const Frame& frame, const VideoGeometry& g, std::vector<uint8_t>* yuv) {
  static const YuvTables t;
  const std::vector<uint32_t>& picture = CrtPicture(frame, g);
  const int width = g.width, height = g.height;
  const size_t pixels = static_cast<size_t>(width) * height;
  yuv->resize(g.fullChroma ? pixels * 3 : pixels * 3 / 2);
  uint8_t* luma = yuv->data();
  for (const uint32_t p : picture) *luma++ = Level(t.yr[(p >> 16) & 0xFF] + t.yg[(p >> 8) & 0xFF] + t.yb[p & 0xFF], 16);
  uint8_t* cb = yuv->data() + pixels;
  if (g.fullChroma) {
    // 4:4:4 (a lossless recording): each pixel its own chroma.
    uint8_t* cr = cb + pixels;
    for (const uint32_t p : picture) {
      const uint32_t r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
      *cb++ = Level(t.ur[r] + t.ug[gr] + t.ub[b], 128);
      *cr++ = Level(t.vr[r] + t.vg[gr] + t.vb[b], 128);
    }
    return;
  }
  // Each chroma sample from the mean of the 2x2 pixels it stands for.
  uint8_t* cr = cb + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y + 1 < height; y += 2) {
    const uint32_t* top = picture.data() + static_cast<size_t>(y) * width;
    const uint32_t* bottom = top + width;
    for (int x = 0; x + 1 < width; x += 2) {
      int32_t u = 0, v = 0;
      for (const uint32_t p : {top[x], top[x + 1], bottom[x], bottom[x + 1]}) {
        const uint32_t r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
        u += t.ur[r] + t.ug[gr] + t.ub[b];
        v += t.vr[r] + t.vg[gr] + t.vb[b];
      }
      *cb++ = Level(u / 4, 128);
      *cr++ = Level(v / 4, 128);
    }
  }
}
