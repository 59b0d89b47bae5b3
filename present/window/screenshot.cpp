#include "present/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "present/common/png_file.h"
#include "present/common/text_screen_image.h"
#include "present/common/viewport.h"

namespace {
RgbImage SourceImage(const FrameCopy& frame) {
  if (frame.mode == ScreenMode::Text) return RenderTextScreen(frame.text.data());
  RgbImage image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.rgb.resize(kScreenBytes * 3);
  for (int i = 0; i < kScreenBytes; ++i) std::memcpy(&image.rgb[3 * i], &frame.colours[3 * frame.pixels[i]], 3);
  return image;
}

// Each target pixel the share-weighted mean of the source pixels its area
// covers; with whole-number factors across and a lines-per-row factor down,
// only a line where two rows meet is mixed.
RgbImage Spread(const RgbImage& source, int width, int height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The target line covers source rows [y * h / H, (y + 1) * h / H).
    const long top = static_cast<long>(y) * source.height, bottom = top + source.height;
    for (int x = 0; x < width; ++x) {
      const long left = static_cast<long>(x) * source.width, right = left + source.width;
      long sum[3] = {0, 0, 0}, weight = 0;
      for (long sy = top / height; sy * height < bottom; ++sy) {
        const long dy = std::min(bottom, (sy + 1) * height) - std::max(top, sy * height);
        for (long sx = left / width; sx * width < right; ++sx) {
          const long dx = std::min(right, (sx + 1) * width) - std::max(left, sx * width);
          const uint8_t* p = &source.rgb[(static_cast<size_t>(sy) * source.width + sx) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * dx * dy;
          weight += dx * dy;
        }
      }
      uint8_t* q = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((sum[c] + weight / 2) / weight);
    }
  }
  return out;
}
}  // namespace

int ShotScale(int areaWidth, int areaHeight, bool squarePixels) {
  const int byWidth = areaWidth / 320, byHeight = areaHeight / (squarePixels ? 200 : 240);
  return std::max(1, std::min(byWidth, byHeight));
}

RgbImage SharpPicture(const FrameCopy& frame, int scale, bool squarePixels) {
  const int width = 320 * scale, height = (squarePixels ? 200 : 240) * scale;
  // The text screen's square pixels are 9:5 (720x400): the same 4:3 or,
  // with square pixels, its own size times the scale's share.
  if (frame.mode == ScreenMode::Text && squarePixels) return Spread(SourceImage(frame), 720 * scale / 2, 400 * scale / 2);
  return Spread(SourceImage(frame), width, height);
}

std::string SaveScreenshot(const FrameCopy& frame, int scale, bool squarePixels, const std::string& folder,
                           std::string* error) {
  for (int n = 1; n <= 9999; ++n) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "/tarnwick2d-shot-%04d", n);
    const std::string path = folder + stem + ".png", exact = folder + stem + "-exact.png";
    // Claimed at once, so two shots never share a name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = "cannot save a screenshot in " + folder + ": " + std::strerror(errno);
      return "";
    }
    ::close(fd);
    const bool ok = WriteRgbPng(path, SharpPicture(frame, scale, squarePixels), error) &&
                    (frame.mode == ScreenMode::Graphics
                         ? WriteIndexedPng(exact, frame.pixels.data(), frame.colours.data(), error)
                         : WriteRgbPng(exact, RenderTextScreen(frame.text.data()), error));
    if (ok) return path;
    ::unlink(path.c_str());
    ::unlink(exact.c_str());
    return "";
  }
  *error = "cannot save a screenshot: tarnwick2d-shot-0001.png to -9999.png all exist in " + folder;
  return "";
}
