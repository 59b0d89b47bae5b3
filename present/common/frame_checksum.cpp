/*
 * Chains CRC-32 over a frame's buffers, so a palette change alone alters a graphics checksum.
 */
#include "present/common/frame_checksum.h"

#include "present/common/crc32.h"

uint32_t FrameChecksum(const Frame& frame) {
  if (frame.mode == ScreenMode::Graphics) {
    return Crc32(Crc32(0, frame.pixels, kScreenBytes), frame.dac, 768);
  }
  return Crc32(0, frame.text, kTextScreenBytes);
}
