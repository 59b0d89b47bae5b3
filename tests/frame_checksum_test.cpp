// The trace's frame CRCs, checked against values from an independent CRC-32
// (Python's zlib.crc32 over the same bytes), so that the golden show is not
// only this program agreeing with itself.
#include <gtest/gtest.h>

#include "present/common/frame_checksum.h"
#include "test_frame.h"

TEST(FrameChecksum, MatchesAnIndependentCrc32OfTheFrameBytes) {
  TestFrame f;
  for (int i = 0; i < kScreenBytes; ++i) f.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int i = 0; i < 768; ++i) f.dac[i] = static_cast<uint8_t>(i % 64);
  for (int i = 0; i < kTextScreenBytes; ++i) f.text[i] = static_cast<uint8_t>(i * 13);
  // zlib.crc32(bytes((i * 7 + 3) & 255 for i in range(64000)) + bytes(i % 64 for i in range(768)))
  EXPECT_EQ(FrameChecksum(f.View(ScreenMode::Graphics)), 0xb5d52d6au);
  // zlib.crc32(bytes((i * 13) & 255 for i in range(4000)))
  EXPECT_EQ(FrameChecksum(f.View(ScreenMode::Text)), 0x818efcdau);

  TestFrame black;
  EXPECT_EQ(FrameChecksum(black.View(ScreenMode::Graphics)), 0xed6e5f3eu);  // zlib.crc32(bytes(64768))
}
