// Where the picture goes on a host screen. A VGA monitor stretched both the
// 320x200 graphics mode and the 720x400 text mode over the same 4:3 tube, so
// a graphics pixel was 5:6 (taller than wide). Every presenter shows the
// picture at that shape unless square pixels are asked for.
#pragma once

#include "machine/vga/video_memory.h"

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

struct Aspect {
  int width = 4;
  int height = 3;
};

// Size in pixels of the image each mode produces.
constexpr int kTextImageWidth = 720;   // 80 columns of 9-dot cells
constexpr int kTextImageHeight = 400;  // 25 rows of 16-line cells
int ImageWidth(ScreenMode mode);
int ImageHeight(ScreenMode mode);

// 4:3 as on the CRT; with square pixels, the image's own shape.
Aspect DisplayAspect(ScreenMode mode, bool squarePixels);

// The largest rectangle of that shape centred in the area; the rest are
// black bars. Never empty for a non-empty area.
PictureRect FitPicture(int areaWidth, int areaHeight, Aspect aspect);

// The window's opening size: the largest whole multiple of 320x240 that fits
// the desktop, leaving room for the window's title bar and the panels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize DefaultWindowSize(int desktopWidth, int desktopHeight);

// Sharp scaling: the image is first blown up by whole factors with nearest
// neighbour until it covers the picture rectangle, then smoothly scaled down
// to it, so pixel edges stay crisp and no row or column is doubled unevenly.
// The factors are capped so the intermediate image stays within maxSide.
struct UpscaleFactors {
  int x = 1;
  int y = 1;
  bool operator==(const UpscaleFactors&) const = default;
};
UpscaleFactors SharpUpscale(int imageWidth, int imageHeight, const PictureRect& picture, int maxSide);
