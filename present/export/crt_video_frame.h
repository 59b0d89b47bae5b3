// A recording's frame in the CRT look (crt_look.h): the frame enlarged
// sharp to the video's size, the look drawn over it, then Y'CbCr.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine_observer.h"
#include "present/export/video_geometry.h"

// As VideoFrameYuv, in the CRT look.
void CrtVideoFrameYuv(const Frame& frame, const VideoGeometry& geometry, std::vector<uint8_t>* yuv);
