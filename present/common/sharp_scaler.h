// A picture scaled to any size, sharp: each output pixel takes the source
// pixel it falls in, or, where it straddles the border of two, a mix of both
// by how much of it each covers. That is what an enlargement by whole factors
// smoothed down to the size gives, in one step and without the large
// intermediate picture. Pixels are 32 bits; the four bytes mix apart, so the
// channel order does not matter.
#pragma once

#include <cstdint>
#include <vector>

#include "present/common/pixel_rows.h"

class SharpScaler {
 public:
  // `source` is width x height, rows one after another; the result fills `out`.
  void Scale(const uint32_t* source, int width, int height, const PixelRows& out);

 private:
  // Where output pixel i of an axis takes its colour: source pixel `first`,
  // mixed with the next one unless `weight` (of 256) is all of it.
  struct Tap {
    int first;
    uint32_t weight;
  };
  static void MakeTaps(int from, int to, std::vector<Tap>* taps);

  std::vector<Tap> across_, down_;
  std::vector<uint32_t> rows_;  // every source row at the output width
};
