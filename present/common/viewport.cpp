/*
 * Works out picture shapes, sizes and positions in whole numbers, with no state kept. The shape
 * from DisplayAspect is what FitPicture takes, and the rectangle from FitPicture is what
 * SharpUpscale must cover.
 */
#include "present/common/viewport.h"

#include <algorithm>

namespace {
// Room for a title bar and window borders below the desktop's usable height.
constexpr int kWindowFrameAllowance = 40;

int64_t RoundedQuotient(int64_t numerator, int64_t denominator) { return (numerator + denominator / 2) / denominator; }

int CeilQuotient(int numerator, int denominator) { return (numerator + denominator - 1) / denominator; }
}  // namespace

int ImageWidth(ScreenMode mode) { return mode == ScreenMode::Text ? kTextImageWidth : kScreenWidth; }
int ImageHeight(ScreenMode mode) { return mode == ScreenMode::Text ? kTextImageHeight : kScreenHeight; }

Aspect DisplayAspect(ScreenMode mode, bool squarePixels) {
  if (!squarePixels) return {4, 3};
  // 720:400 reduces to 9:5 and 320:200 to 8:5.
  return mode == ScreenMode::Text ? Aspect{9, 5} : Aspect{8, 5};
}

PictureRect FitPicture(int areaWidth, int areaHeight, Aspect aspect) {
  if (areaWidth <= 0 || areaHeight <= 0) return {};
  PictureRect r;
  // Cross-multiplied in 64 bits, so shapes compare without fractions or overflow: 1920x1080 at 4:3
  // gives 5760 >= 4320, so the height fills the area and the picture is 1440 wide at x = 240.
  if (int64_t{areaWidth} * aspect.height >= int64_t{areaHeight} * aspect.width) {
    r.height = areaHeight;
    r.width = static_cast<int>(RoundedQuotient(int64_t{areaHeight} * aspect.width, aspect.height));
  } else {
    r.width = areaWidth;
    r.height = static_cast<int>(RoundedQuotient(int64_t{areaWidth} * aspect.height, aspect.width));
  }
  r.width = std::clamp(r.width, 1, areaWidth);
  r.height = std::clamp(r.height, 1, areaHeight);
  r.x = (areaWidth - r.width) / 2;
  r.y = (areaHeight - r.height) / 2;
  return r;
}

WindowSize DefaultWindowSize(int desktopWidth, int desktopHeight) {
  // 1920x1080 gives min(6, 1040 / 240 = 4), so 1280x960; a desktop too small still gets 320x240.
  const int scale = std::max(1, std::min(desktopWidth / 320, (desktopHeight - kWindowFrameAllowance) / 240));
  return {320 * scale, 240 * scale};
}

UpscaleFactors SharpUpscale(int imageWidth, int imageHeight, const PictureRect& picture, int maxSide) {
  UpscaleFactors f;
  // Rounded up so the image covers the picture: 320x200 for 1440x1080 gives 5 and 6. The cap is at
  // least 1, even when the image is larger than maxSide.
  f.x = std::clamp(CeilQuotient(picture.width, imageWidth), 1, std::max(1, maxSide / imageWidth));
  f.y = std::clamp(CeilQuotient(picture.height, imageHeight), 1, std::max(1, maxSide / imageHeight));
  return f;
}
