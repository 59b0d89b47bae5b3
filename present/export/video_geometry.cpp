#include "present/export/video_geometry.h"

#include "machine/vga/video_memory.h"

VideoGeometry VideoGeometryFor(int scale, bool squarePixels) {
  const int n = scale < 1 ? 1 : scale;
  if (squarePixels) return {kScreenWidth * n, kScreenHeight * n, n, true};
  if (n == 1) return {kScreenWidth, kScreenHeight, 1};
  return {320 * n, 240 * n, n};
}
