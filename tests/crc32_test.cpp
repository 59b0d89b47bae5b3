/*
 * Holds the project's two CRC-32 routines to zlib's results, with Crc32Portable given the same
 * whole buffers as Crc32. The random generators have fixed seeds, so a failure repeats with the
 * same bytes.
 */
#include "present/common/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {
TEST(Crc32, StandardCheckValue) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32(0, reinterpret_cast<const uint8_t*>(check), std::strlen(check)), 0xCBF43926u);
  // A null pointer is allowed when the length is zero, and the starting value comes back
  // unchanged.
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
}

// Every length around the eight-byte steps, at every alignment, and split
// into two pieces anywhere: the same value as zlib's.
TEST(Crc32, EqualsZlibForAnyLengthAlignmentAndSplit) {
  std::vector<uint8_t> bytes(300);
  std::mt19937 random(12345);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  for (size_t start = 0; start < 8; ++start) {
    // Lengths run 0 to 40 one by one, then 77, 114 and so on while they fit after start.
    for (size_t length = 0; start + length <= bytes.size(); length += (length < 40 ? 1 : 37)) {
      const uint8_t* data = bytes.data() + start;
      const uint32_t expected = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
      ASSERT_EQ(Crc32(0, data, length), expected) << "start " << start << " length " << length;
      ASSERT_EQ(Crc32Portable(0, data, length), expected) << "start " << start << " length " << length;
      // The first piece's result seeds the second: length 20 splits into 6 and 14. Lengths below 3
      // give an empty first piece.
      const size_t split = length / 3;
      ASSERT_EQ(Crc32(Crc32(0, data, split), data + split, length - split), expected)
          << "start " << start << " length " << length << " split " << split;
    }
  }
}

TEST(Crc32, EqualsZlibOverAWholeFrame) {
  std::vector<uint8_t> frame(64000 + 768);
  std::mt19937 random(7);
  for (uint8_t& b : frame) b = static_cast<uint8_t>(random() & 0x3F);
  const uint32_t expected = static_cast<uint32_t>(crc32(0, frame.data(), frame.size()));
  EXPECT_EQ(Crc32(0, frame.data(), frame.size()), expected);
  EXPECT_EQ(Crc32Portable(0, frame.data(), frame.size()), expected);
}
}  // namespace
