/*
 * Computes a CRC-32 over a frame's pixels and then its DAC bytes, or over its text screen alone.
 */
#include "present/frame_checksum.h"

#include <zlib.h>

uint32_t FrameChecksum(const Frame& frame) {
  uLong crc = crc32(0L, Z_NULL, 0);
  if (frame.mode == ScreenMode::Graphics) {
    crc = crc32(crc, frame.pixels, kScreenBytes);
    crc = crc32(crc, frame.dac, 768);
  } else {
    crc = crc32(crc, frame.text, kTextScreenBytes);
  }
  return static_cast<uint32_t>(crc);
}
