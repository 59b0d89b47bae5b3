// The size of a recording's frames.
#pragma once

// Native recording (scale 1) keeps the 320x200 frame and marks it 4:3 for the
// player. Scale N is N*320 x N*240 with square pixels, made in the program at
// that size: each pixel N wide, each row 1.2 N lines high, a line on the
// border of two rows mixing them by how much of it each covers, so pixel
// edges stay sharp. With square pixels it is N*320 x N*200, nothing mixed.
//
// A frame of a given size (--record-size) holds the picture as large as it
// fits, 4:3 (or 16:10 with square pixels), enlarged sharp as the window
// does it, centred between black bars.
struct VideoGeometry {
  int width = 0;
  int height = 0;
  int scale = 1;
  bool squarePixels = false;
  // With a size given: where the picture lies in the frame, all even.
  bool sized = false;
  int left = 0, top = 0, pictureWidth = 0, pictureHeight = 0;
  // Every pixel its own Cb and Cr (4:4:4), not one for each 2x2 (4:2:0).
  bool fullChroma = false;
};
VideoGeometry VideoGeometryFor(int scale, bool squarePixels = false);
VideoGeometry VideoGeometryForSize(int width, int height, bool squarePixels = false);
