/*
 * Works out a recording's raw input size and stored output size from the scale, treating scales
 * below 1 as 1.
 */
#include "present/video_geometry.h"

#include "platform/video_memory.h"

VideoGeometry VideoGeometryFor(int scale, bool squarePixels) {
  if (squarePixels) {
    const int n = scale < 1 ? 1 : scale;
    return {kScreenWidth * n, kScreenHeight * n, kScreenWidth * n, kScreenHeight * n, n, true};
  }
  if (scale <= 1) return {kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight, 1};
  VideoGeometry g;
  // 240 / 200 = 1.2: the next whole factor at or above 1.2 N.
  g.verticalFactor = (6 * scale + 4) / 5;
  // Scale 2 gives a factor of 16 / 5 = 3: 640x600 in, 640x480 out.
  g.inputWidth = kScreenWidth * scale;
  g.inputHeight = kScreenHeight * g.verticalFactor;
  g.outputWidth = 320 * scale;
  g.outputHeight = 240 * scale;
  return g;
}
