#include "present/export/video_frame_yuv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "present/common/image_resample.h"
#include "present/common/sharp_scaler.h"
#include "present/common/text_screen_image.h"

YuvColour Bt709(uint8_t r, uint8_t g, uint8_t b) {
  // E'y = 0.2126 R' + 0.7152 G' + 0.0722 B'; Cb, Cr are the scaled colour
  // differences; studio range puts Y' in 16..235 and Cb, Cr in 16..240.
  const double rn = r / 255.0, gn = g / 255.0, bn = b / 255.0;
  const double ey = 0.2126 * rn + 0.7152 * gn + 0.0722 * bn;
  const double cb = (bn - ey) / 1.8556, cr = (rn - ey) / 1.5748;
  auto level = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {level(16 + 219 * ey), level(128 + 224 * cb), level(128 + 224 * cr)};
}

namespace {
// Planar 4:2:0 from any picture given as a colour per pixel; each chroma
// sample is the mean of the 2x2 pixels it stands for. In 4:4:4 each pixel
// has its own.
template <typename ColourAt>
void WritePlanes(int width, int height, bool fullChroma, ColourAt colourAt, uint8_t* out) {
  uint8_t* luma = out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *luma++ = colourAt(x, y).y;
  if (fullChroma) {
    uint8_t* cb = out + static_cast<size_t>(width) * height;
    uint8_t* cr = cb + static_cast<size_t>(width) * height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const YuvColour c = colourAt(x, y);
        *cb++ = c.u;
        *cr++ = c.v;
      }
    }
    return;
  }
  uint8_t* cb = out + static_cast<size_t>(width) * height;
  uint8_t* cr = cb + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      const YuvColour a = colourAt(x, y), b = colourAt(x + 1, y), c = colourAt(x, y + 1), d = colourAt(x + 1, y + 1);
      *cb++ = static_cast<uint8_t>((a.u + b.u + c.u + d.u + 2) / 4);
      *cr++ = static_cast<uint8_t>((a.v + b.v + c.v + d.v + 2) / 4);
    }
  }
}
}  // namespace

namespace {
// How output line `line` of `lines` covers the 200 source rows: the first row
// it shows, and how much of it (of 200 parts) that row covers; the rest of
// the line is the next row. Lines are 1.2 N times as many as rows, so no line
// spans more than two.
struct LineRows {
  int row;
  int firstShare;
};
LineRows RowsOfLine(int line, int lines) {
  const int start = line * kScreenHeight, end = start + kScreenHeight;  // in 1/lines of a row
  const int row = start / lines;
  return {row, std::min(end, (row + 1) * lines) - start};
}
}  // namespace

namespace {
// The picture of a frame of a given size, enlarged sharp by the window's
// scaler, done on Y'CbCr packed in the bytes of a word (the conversion is
// linear, so mixing after it is mixing before it).
const std::vector<uint32_t>& SizedPicture(const Frame& frame, const VideoGeometry& g) {
  static thread_local SharpScaler scaler;
  static thread_local std::vector<uint32_t> source, picture;
  auto pack = [](const YuvColour& c) { return uint32_t{c.y} | uint32_t{c.u} << 8 | uint32_t{c.v} << 16; };
  const int pw = g.pictureWidth, ph = g.pictureHeight;
  picture.resize(static_cast<size_t>(pw) * ph);
  if (frame.mode == ScreenMode::Text) {
    const RgbImage text = ResampleImage(RenderTextScreen(frame.text), pw, ph);
    for (size_t i = 0; i < picture.size(); ++i)
      picture[i] = pack(Bt709(text.rgb[3 * i], text.rgb[3 * i + 1], text.rgb[3 * i + 2]));
  } else {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = pack(Bt709(frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]));
    source.resize(kScreenBytes);
    for (int i = 0; i < kScreenBytes; ++i) source[i] = palette[frame.pixels[i]];
    scaler.Scale(source.data(), kScreenWidth, kScreenHeight, {picture.data(), pw, pw, ph});
  }
  return picture;
}

// A frame of a given size: that picture between black bars.
void SizedFrameYuv(const Frame& frame, const VideoGeometry& g, std::vector<uint8_t>* yuv) {
  const std::vector<uint32_t>& picture = SizedPicture(frame, g);
  const int pw = g.pictureWidth, ph = g.pictureHeight;
  const int width = g.width, height = g.height;
  const YuvColour black = Bt709(0, 0, 0);
  const size_t chromaSize = g.fullChroma ? static_cast<size_t>(width) * height
                                         : static_cast<size_t>(width / 2) * (height / 2);
  uint8_t* luma = yuv->data();
  uint8_t* cb = luma + static_cast<size_t>(width) * height;
  uint8_t* cr = cb + chromaSize;
  std::memset(luma, black.y, static_cast<size_t>(width) * height);
  std::memset(cb, black.u, chromaSize);
  std::memset(cr, black.v, chromaSize);
  for (int y = 0; y < ph; ++y) {
    const uint32_t* in = picture.data() + static_cast<size_t>(y) * pw;
    const size_t at = static_cast<size_t>(g.top + y) * width + g.left;
    uint8_t* out = luma + at;
    for (int x = 0; x < pw; ++x) out[x] = static_cast<uint8_t>(in[x]);
    if (!g.fullChroma) continue;
    for (int x = 0; x < pw; ++x) {
      cb[at + x] = static_cast<uint8_t>(in[x] >> 8);
      cr[at + x] = static_cast<uint8_t>(in[x] >> 16);
    }
  }
  if (g.fullChroma) return;
  // The picture's place is even, so its chroma samples are its own.
  for (int y = 0; y < ph; y += 2) {
    const uint32_t* a = picture.data() + static_cast<size_t>(y) * pw;
    const uint32_t* b = a + pw;
    uint8_t* u = cb + static_cast<size_t>((g.top + y) / 2) * (width / 2) + g.left / 2;
    uint8_t* v = cr + static_cast<size_t>((g.top + y) / 2) * (width / 2) + g.left / 2;
    for (int x = 0; x < pw; x += 2) {
      const uint32_t p = a[x], q = a[x + 1], r = b[x], t = b[x + 1];
      u[x / 2] = static_cast<uint8_t>(
          (((p >> 8) & 0xFF) + ((q >> 8) & 0xFF) + ((r >> 8) & 0xFF) + ((t >> 8) & 0xFF) + 2) / 4);
      v[x / 2] = static_cast<uint8_t>(((p >> 16) + (q >> 16) + (r >> 16) + (t >> 16) + 2) / 4);
    }
  }
}
}  // namespace

namespace {
// The native 320x200 frame, straight from tables of the palette: one lookup
// a pixel, in 4:2:0 one more for each pixel's Cb and Cr together, summed
// four at a time in the two halves of a word.
void NativePlanes(const YuvColour* palette, const uint8_t* pixels, bool fullChroma, uint8_t* out) {
  uint8_t* luma = out;
  uint8_t* cb = out + kScreenBytes;
  if (fullChroma) {
    uint8_t* cr = cb + kScreenBytes;
    uint32_t packed[256];
    for (int i = 0; i < 256; ++i)
      packed[i] = uint32_t{palette[i].y} | uint32_t{palette[i].u} << 8 | uint32_t{palette[i].v} << 16;
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint32_t c = packed[pixels[i]];
      luma[i] = static_cast<uint8_t>(c);
      cb[i] = static_cast<uint8_t>(c >> 8);
      cr[i] = static_cast<uint8_t>(c >> 16);
    }
    return;
  }
  uint8_t y[256];
  uint32_t uv[256];
  for (int i = 0; i < 256; ++i) {
    y[i] = palette[i].y;
    uv[i] = uint32_t{palette[i].u} | uint32_t{palette[i].v} << 16;
  }
  for (int i = 0; i < kScreenBytes; ++i) luma[i] = y[pixels[i]];
  uint8_t* cr = cb + kScreenBytes / 4;
  for (int row = 0; row < kScreenHeight; row += 2) {
    const uint8_t* top = pixels + row * kScreenWidth;
    const uint8_t* bottom = top + kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 2) {
      // Four sums of at most 255, rounded: no carry between the halves.
      const uint32_t sum = uv[top[x]] + uv[top[x + 1]] + uv[bottom[x]] + uv[bottom[x + 1]] + 0x00020002u;
      *cb++ = static_cast<uint8_t>((sum & 0xFFFF) >> 2);
      *cr++ = static_cast<uint8_t>(sum >> 18);
    }
  }
}

// One plane of an enlarged frame from its source rows, each already widened
// to the frame's width: an output line is a copy of one row or a mix of two.
void MixLines(const uint8_t* wide, int width, int height, uint8_t* out) {
  for (int line = 0; line < height; ++line) {
    const LineRows r = RowsOfLine(line, height);
    uint8_t* to = out + static_cast<size_t>(line) * width;
    const uint8_t* first = wide + static_cast<size_t>(r.row) * width;
    if (r.firstShare == kScreenHeight) {
      std::memcpy(to, first, width);
      continue;
    }
    const uint8_t* second = first + width;
    // At most 200 * 255 + 100: 16-bit lanes suffice.
    const uint16_t a = static_cast<uint16_t>(r.firstShare), b = static_cast<uint16_t>(kScreenHeight - r.firstShare);
    for (int x = 0; x < width; ++x)
      to[x] = static_cast<uint8_t>(static_cast<uint16_t>(a * first[x] + b * second[x] + 100) / 200);
  }
}

// An enlarged frame in 4:4:4: all three planes made as the luma is.
void ScaledFullChroma(const YuvColour* palette, const uint8_t* pixels, const VideoGeometry& g, uint8_t* out) {
  const int width = g.width, height = g.height;
  static thread_local std::vector<uint8_t> wide;
  wide.resize(static_cast<size_t>(width) * kScreenHeight);
  const size_t planeSize = static_cast<size_t>(width) * height;
  for (int plane = 0; plane < 3; ++plane) {
    for (int sy = 0; sy < kScreenHeight; ++sy) {
      const uint8_t* source = pixels + sy * kScreenWidth;
      uint8_t* row = wide.data() + static_cast<size_t>(sy) * width;
      for (int x = 0; x < width; ++x) {
        const YuvColour& c = palette[source[x / g.scale]];
        row[x] = plane == 0 ? c.y : plane == 1 ? c.u : c.v;
      }
    }
    MixLines(wide.data(), width, height, out + plane * planeSize);
  }
}

// Each source row widened to the frame's width once per plane, the chroma
// at half width: a sample is the sum of the two pixels it covers.
struct WideRows {
  std::vector<uint8_t> y;
  std::vector<uint16_t> u, v;
};
void WidenRows(const YuvColour* palette, const uint8_t* pixels, int across, int width, WideRows* wide) {
  const int chromaWidth = width / 2;
  wide->y.resize(static_cast<size_t>(width) * kScreenHeight);
  wide->u.resize(static_cast<size_t>(chromaWidth) * kScreenHeight);
  wide->v.resize(wide->u.size());
  std::vector<int> columnOf(width), leftOf(chromaWidth), rightOf(chromaWidth);
  for (int x = 0; x < width; ++x) columnOf[x] = x / across;
  for (int cx = 0; cx < chromaWidth; ++cx) {
    leftOf[cx] = 2 * cx / across;
    rightOf[cx] = (2 * cx + 1) / across;
  }
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    const uint8_t* source = pixels + sy * kScreenWidth;
    uint8_t* y = wide->y.data() + static_cast<size_t>(sy) * width;
    uint8_t rowLuma[kScreenWidth];
    for (int sx = 0; sx < kScreenWidth; ++sx) rowLuma[sx] = palette[source[sx]].y;
    for (int x = 0; x < width; ++x) y[x] = rowLuma[columnOf[x]];
    uint16_t* u = wide->u.data() + static_cast<size_t>(sy) * chromaWidth;
    uint16_t* v = wide->v.data() + static_cast<size_t>(sy) * chromaWidth;
    for (int cx = 0; cx < chromaWidth; ++cx) {
      const YuvColour& a = palette[source[leftOf[cx]]];
      const YuvColour& b = palette[source[rightOf[cx]]];
      u[cx] = static_cast<uint16_t>(a.u + b.u);
      v[cx] = static_cast<uint16_t>(a.v + b.v);
    }
  }
}

// A chroma line covers two output lines: up to three rows, by share.
void MixChromaLines(const WideRows& wide, int width, int height, uint8_t* cb) {
  const int chromaWidth = width / 2;
  uint8_t* cr = cb + static_cast<size_t>(chromaWidth) * (height / 2);
  std::vector<int> shares(kScreenHeight);
  std::vector<uint32_t> cbSum(chromaWidth), crSum(chromaWidth);
  for (int cy = 0; cy < height / 2; ++cy) {
    int firstRow = kScreenHeight, lastRow = -1;
    for (int line = 2 * cy; line <= 2 * cy + 1; ++line) {
      const LineRows r = RowsOfLine(line, height);
      shares[r.row] += r.firstShare;
      firstRow = std::min(firstRow, r.row);
      lastRow = std::max(lastRow, r.row);
      if (r.firstShare < kScreenHeight) {
        shares[r.row + 1] += kScreenHeight - r.firstShare;
        lastRow = r.row + 1;
      }
    }
    uint8_t* cbRow = cb + static_cast<size_t>(cy) * chromaWidth;
    uint8_t* crRow = cr + static_cast<size_t>(cy) * chromaWidth;
    // Shares add up to 400 and each value is a sum of two: 800 in all.
    std::fill(cbSum.begin(), cbSum.end(), 400u);
    std::fill(crSum.begin(), crSum.end(), 400u);
    for (int row = firstRow; row <= lastRow; ++row) {
      const uint32_t share = static_cast<uint32_t>(shares[row]);
      const uint16_t* u = wide.u.data() + static_cast<size_t>(row) * chromaWidth;
      const uint16_t* v = wide.v.data() + static_cast<size_t>(row) * chromaWidth;
      for (int cx = 0; cx < chromaWidth; ++cx) {
        cbSum[cx] += share * u[cx];
        crSum[cx] += share * v[cx];
      }
    }
    for (int cx = 0; cx < chromaWidth; ++cx) {
      cbRow[cx] = static_cast<uint8_t>(cbSum[cx] / 800);
      crRow[cx] = static_cast<uint8_t>(crSum[cx] / 800);
    }
    for (int row = firstRow; row <= lastRow; ++row) shares[row] = 0;
  }
}

// Enlarged by whole factors, chroma at half size: output lines are copies
// of one widened row or mixes of two.
void ScaledHalfChroma(const YuvColour* palette, const uint8_t* pixels, const VideoGeometry& g, uint8_t* out) {
  // Kept from frame to frame: a recording converts thousands.
  static thread_local WideRows wide;
  WidenRows(palette, pixels, g.scale, g.width, &wide);
  MixLines(wide.y.data(), g.width, g.height, out);
  MixChromaLines(wide, g.width, g.height, out + static_cast<size_t>(g.width) * g.height);
}

void TextFrameYuv(const Frame& frame, const VideoGeometry& g, uint8_t* out) {
  const int width = g.width, height = g.height;
  const RgbImage text = ResampleImage(RenderTextScreen(frame.text), width, height);
  std::vector<YuvColour> colours(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = Bt709(text.rgb[3 * i], text.rgb[3 * i + 1], text.rgb[3 * i + 2]);
  WritePlanes(
      width, height, g.fullChroma, [&](int x, int y) { return colours[static_cast<size_t>(y) * width + x]; }, out);
}

// 256 conversions per frame instead of one per pixel, and none while the
// palette stays (the scenes that change every frame keep theirs).
const YuvColour* FramePalette(const Frame& frame) {
  static thread_local std::array<uint8_t, 768> converted{};
  static thread_local std::array<YuvColour, 256> palette{};
  static thread_local bool any = false;
  if (!any || std::memcmp(converted.data(), frame.colours, converted.size()) != 0) {
    std::memcpy(converted.data(), frame.colours, converted.size());
    for (int i = 0; i < 256; ++i)
      palette[i] = Bt709(frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]);
    any = true;
  }
  return palette.data();
}
}  // namespace

void VideoFrameYuv(const Frame& frame, const VideoGeometry& g, std::vector<uint8_t>* yuv) {
  const int width = g.width, height = g.height;
  yuv->resize(static_cast<size_t>(width) * height * (g.fullChroma ? 3 : 1) +
              (g.fullChroma ? 0 : static_cast<size_t>(width) * height / 2));
  if (g.sized) {
    SizedFrameYuv(frame, g, yuv);
  } else if (frame.mode == ScreenMode::Text) {
    TextFrameYuv(frame, g, yuv->data());
  } else if (g.scale == 1) {
    NativePlanes(FramePalette(frame), frame.pixels, g.fullChroma, yuv->data());
  } else if (g.fullChroma) {
    ScaledFullChroma(FramePalette(frame), frame.pixels, g, yuv->data());
  } else {
    ScaledHalfChroma(FramePalette(frame), frame.pixels, g, yuv->data());
  }
}
