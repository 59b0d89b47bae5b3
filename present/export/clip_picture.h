// A frame as the picture of an animated GIF or WebP clip: 32-bit pixels,
// 0xAARRGGBB, fully opaque. A clip carries no pixel shape a player would
// follow, so at scale 1 it is the 320x200 frame itself; at scale N it is the
// window's sharp 4:3 enlargement (N*320 x N*240), or with square pixels each
// pixel an N x N block.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine_observer.h"
#include "present/common/sharp_scaler.h"

struct ClipGeometry {
  int width = 0, height = 0;
  int scale = 1;
  bool fourThree = false;  // rows stretched 1.2 times by the sharp scaler
};
ClipGeometry ClipGeometryFor(int scale, bool squarePixels);

class ClipPicture {
 public:
  explicit ClipPicture(const ClipGeometry& geometry) : g_(geometry) {}
  // The picture of `frame`, width x height pixels.
  const std::vector<uint32_t>& Make(const Frame& frame);

 private:
  ClipGeometry g_;
  SharpScaler scaler_;
  std::vector<uint32_t> source_, out_;
};
