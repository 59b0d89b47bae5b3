// The size of a recording's frames.
#pragma once

// Native recording (scale 1) keeps the 320x200 frame and marks it 4:3 for the
// player. Scale N is N*320 x N*240 with square pixels, made in the program at
// that size: each pixel N wide, each row 1.2 N lines high, a line on the
// border of two rows mixing them by how much of it each covers, so pixel
// edges stay sharp. With square pixels it is N*320 x N*200, nothing mixed.
struct VideoGeometry {
  int width = 0;
  int height = 0;
  int scale = 1;
  bool squarePixels = false;
};
VideoGeometry VideoGeometryFor(int scale, bool squarePixels = false);
