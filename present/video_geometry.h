// The size of a recording's frames.
#pragma once

// Native recording (scale 1) keeps the 320x200 frame and marks it 4:3 for the
// player. Scale N renders N*320 x N*240 with square pixels: the frame is first
// blown up by whole factors (N across, the next whole number above 1.2 N down)
// and then smoothed down to the 4:3 height, so pixel edges stay sharp.
struct VideoGeometry {
  int inputWidth = 0;   // the raw frames written to ffmpeg
  int inputHeight = 0;
  int outputWidth = 0;  // the video's stored size
  int outputHeight = 0;
  int verticalFactor = 1;  // whole-factor upscale of graphics rows
  bool squarePixels = false;  // N*320 x N*200, every pixel square, nothing smoothed
};
VideoGeometry VideoGeometryFor(int scale, bool squarePixels = false);
