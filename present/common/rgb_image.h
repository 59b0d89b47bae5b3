// A finished picture for a person: three bytes (red, green, blue) per pixel,
// rows from the top, each row left to right.
#pragma once

#include <cstdint>
#include <vector>

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
