/*
 * Turns a copied frame into two PNG files, one enlarged for viewing and one at the frame's own
 * size. The window area gives a whole scale through ShotScale, and SaveScreenshot passes such a
 * scale to SharpPicture for the first file. A free number is claimed on disk before either image
 * is written, and a failed write removes both files.
 */
#include "present/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "present/common/frame_pixels.h"
#include "present/common/image_resample.h"
#include "present/common/png_file.h"
#include "present/common/viewport.h"

int ShotScale(int areaWidth, int areaHeight, bool squarePixels) {
  // Whole-number division rounds down: a 1000x700 area gives 3 by width and 2 by height, so 2. An
  // area under 320 wide gives 0, which the lower limit raises to 1.
  const int byWidth = areaWidth / 320, byHeight = areaHeight / (squarePixels ? 200 : 240);
  return std::max(1, std::min(byWidth, byHeight));
}

RgbImage SharpPicture(const FrameCopy& frame, int scale, bool squarePixels) {
  // Scale 3 gives 960x720, or 960x600 with square pixels, where text becomes 1080x600.
  const int width = 320 * scale, height = (squarePixels ? 200 : 240) * scale;
  // The text screen's square pixels are 9:5 (720x400): the same 4:3 or,
  // with square pixels, its own size times the scale's share.
  if (frame.mode == ScreenMode::Text && squarePixels)
    return ResampleImage(FramePicture(frame.View()), 720 * scale / 2, 400 * scale / 2);
  return ResampleImage(FramePicture(frame.View()), width, height);
}

std::string SaveScreenshot(const FrameCopy& frame, int scale, bool squarePixels, const std::string& folder,
                           std::string* error) {
  for (int n = 1; n <= 9999; ++n) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "/tarnwick2d-shot-%04d", n);
    const std::string path = folder + stem + ".png", exact = folder + stem + "-exact.png";
    // Claimed at once, so two shots never share a name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a taken name moves on to the next number; another error would most likely recur for
    // every name.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = "cannot save a screenshot in " + folder + ": " + std::strerror(errno);
      return "";
    }
    ::close(fd);
    const bool ok = WriteRgbPng(path, SharpPicture(frame, scale, squarePixels), error) &&
                    (frame.mode == ScreenMode::Graphics
                         ? WriteIndexedPng(exact, frame.pixels.data(), frame.colours.data(), error)
                         : WriteRgbPng(exact, FramePicture(frame.View()), error));
    if (ok) return path;
    ::unlink(path.c_str());
    ::unlink(exact.c_str());
    return "";
  }
  *error = "cannot save a screenshot: tarnwick2d-shot-0001.png to -9999.png all exist in " + folder;
  return "";
}
