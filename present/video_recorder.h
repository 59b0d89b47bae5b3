// --record=FILE: every refresh becomes one video frame, handed as raw
// Y'CbCr to an ffmpeg child process that encodes it. Frames follow the machine clock,
// not the wall clock, so the video runs at the VGA's own refresh rate,
// 25,175,000 / (800 x 449) Hz, however fast the host rendered it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine_observer.h"

// The refresh rate as ffmpeg takes it: the dot clock over the dots per frame.
constexpr const char* kVideoFrameRate = "25175000/359200";

struct VideoFormat {
  std::string muxer;                 // ffmpeg's -f
  std::vector<std::string> encoder;  // codec and its settings
};
// From the file's extension (.mkv, .mp4, .webm, any case); nullopt otherwise.
std::optional<VideoFormat> VideoFormatFor(const std::string& file);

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
};
VideoGeometry VideoGeometryFor(int scale);

// The whole argument vector, program name first; no shell ever sees it.
std::vector<std::string> FfmpegArguments(const VideoFormat& format, const VideoGeometry& geometry,
                                         const std::string& outputPath);

// BT.709 studio-range Y'CbCr of an 8-bit RGB colour, as the video stores it.
struct YuvColour {
  uint8_t y, u, v;
};
YuvColour Bt709(uint8_t r, uint8_t g, uint8_t b);

// One frame as the raw planar 4:2:0 Y'CbCr the encoder is fed, at the
// geometry's input size. Converting here, through the 256 palette colours,
// costs far less than ffmpeg's conversion of every RGB pixel.
void VideoFrameYuv(const Frame& frame, const VideoGeometry& geometry, std::vector<uint8_t>* yuv);
