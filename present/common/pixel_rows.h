// A picture of 32-bit pixels in someone's memory (a surface, a buffer, a
// corner of a larger picture): `width` x `height` of them, rows `pitch`
// pixels apart.
#pragma once

#include <cstdint>

struct PixelRows {
  uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
};
