/*
 * Turns a scale factor or a requested size into frame dimensions and picture placement; fullChroma
 * stays false for the caller to set.
 */
#include "present/export/video_geometry.h"

#include <algorithm>

#include "machine/vga/video_memory.h"

VideoGeometry VideoGeometryFor(int scale, bool squarePixels) {
  const int n = scale < 1 ? 1 : scale;
  if (squarePixels) return {kScreenWidth * n, kScreenHeight * n, n, true};
  if (n == 1) return {kScreenWidth, kScreenHeight, 1};
  return {320 * n, 240 * n, n};
}

VideoGeometry VideoGeometryForSize(int width, int height, bool squarePixels) {
  VideoGeometry g{width, height, 0, squarePixels, true};
  // The largest picture of the shape that fits, its sides even for 4:2:0.
  const int across = squarePixels ? 16 : 4, down = squarePixels ? 10 : 3;
  const int units = std::min(width / across, height / down);
  // 100x100 at 4:3 gives 25 units: 100x75, cut to 100x74.
  g.pictureWidth = units * across / 2 * 2;
  g.pictureHeight = units * down / 2 * 2;
  // Halved, then rounded down to even: 26 spare lines put 12 above, 14 below.
  g.left = (width - g.pictureWidth) / 4 * 2;
  g.top = (height - g.pictureHeight) / 4 * 2;
  return g;
}
