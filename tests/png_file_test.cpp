#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/vga/video_memory.h"
#include "present/common/png_file.h"

namespace {
// The encoder hands its working memory from one image to the next: nothing
// of an earlier image may show in a later one.
TEST(PngEncoder, ReusedGivesTheBytesOfAFreshEncoder) {
  std::mt19937 random(3);
  std::vector<uint8_t> pixels(kScreenBytes), dac(768), otherPixels(kScreenBytes);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % 7);
  for (uint8_t& p : otherPixels) p = static_cast<uint8_t>(random());
  for (uint8_t& c : dac) c = static_cast<uint8_t>(random() & 63);
  RgbImage text;
  text.width = 720;
  text.height = 400;
  text.rgb.resize(size_t(text.width) * text.height * 3);
  for (uint8_t& c : text.rgb) c = static_cast<uint8_t>(random() & 0x80);

  auto fresh = [](auto encode) {
    PngEncoder encoder;
    std::vector<uint8_t> out;
    EXPECT_TRUE(encode(encoder, &out));
    return out;
  };
  const auto indexed = [&](PngEncoder& e, std::vector<uint8_t>* out) { return e.Indexed(pixels.data(), dac.data(), out); };
  const auto other = [&](PngEncoder& e, std::vector<uint8_t>* out) { return e.Indexed(otherPixels.data(), dac.data(), out); };
  const auto rgb = [&](PngEncoder& e, std::vector<uint8_t>* out) { return e.Rgb(text, out); };

  PngEncoder reused;
  std::vector<uint8_t> out;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(indexed(reused, &out));
    EXPECT_EQ(out, fresh(indexed));
    ASSERT_TRUE(rgb(reused, &out));
    EXPECT_EQ(out, fresh(rgb));
    ASSERT_TRUE(other(reused, &out));
    EXPECT_EQ(out, fresh(other));
  }
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), out.begin()));
}
}  // namespace
