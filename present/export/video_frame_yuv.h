// A frame as the raw Y'CbCr video frames are made of.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine_observer.h"
#include "present/export/video_geometry.h"

// BT.709 studio-range Y'CbCr of an 8-bit RGB colour, as the video stores it.
struct YuvColour {
  uint8_t y, u, v;
};
YuvColour Bt709(uint8_t r, uint8_t g, uint8_t b);

// One frame as the raw planar Y'CbCr the encoder is fed, at the geometry's
// size: 4:2:0, or 4:4:4 where the geometry asks for full chroma. Converting here, through the 256 palette colours,
// costs far less than ffmpeg's conversion of every RGB pixel.
void VideoFrameYuv(const Frame& frame, const VideoGeometry& geometry, std::vector<uint8_t>* yuv);
