// A finished frame as the host's pixels, the one way every presenter that
// draws pixels makes them: the graphics screen through its 256 colours at 8
// bits (320x200), or the text screen drawn in its font (720x400).
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine_observer.h"
#include "present/common/rgb_image.h"

RgbImage FramePicture(const Frame& frame);

// One colour, or all 256 of a frame, as an opaque 0xAARRGGBB word for
// drawing paths that take 32-bit pixels.
inline uint32_t PackedColour(const uint8_t* rgb) {
  return 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}
std::array<uint32_t, 256> PackedColours(const uint8_t* colours);
