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
  const auto indexed = [&](PngEncoder& e, std::vector<uint8_t>* out) {
    return e.Indexed(pixels.data(), dac.data(), out);
  };
  const auto other = [&](PngEncoder& e, std::vector<uint8_t>* out) {
    return e.Indexed(otherPixels.data(), dac.data(), out);
  };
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
// A fade changes only the palette: the picture before with the new palette
// put in must be exactly what the encoder makes of the new frame.
TEST(PngPalette, ReplacedGivesTheBytesOfAFreshEncode) {
  std::mt19937 random(11);
  std::vector<uint8_t> busy(kScreenBytes), flat(kScreenBytes, 5);
  for (uint8_t& p : busy) p = static_cast<uint8_t>(random());
  std::vector<uint8_t> before(768), after(768), black(768, 0);
  for (uint8_t& c : before) c = static_cast<uint8_t>(random());
  for (uint8_t& c : after) c = static_cast<uint8_t>(random());
  PngEncoder encoder;
  for (const std::vector<uint8_t>* pixels : {&busy, &flat}) {
    for (const std::vector<uint8_t>* colours : {&after, &black, &before}) {
      std::vector<uint8_t> old, fresh, replaced;
      ASSERT_TRUE(encoder.Indexed(pixels->data(), before.data(), &old));
      ASSERT_TRUE(encoder.Indexed(pixels->data(), colours->data(), &fresh));
      ASSERT_TRUE(ReplacePngPalette(old, colours->data(), &replaced));
      EXPECT_EQ(replaced, fresh);
    }
  }
  // Anything but an indexed picture of 256 colours is refused, untouched.
  RgbImage rgb{4, 2, std::vector<uint8_t>(24, 9)};
  std::vector<uint8_t> truecolour, out{1, 2, 3};
  ASSERT_TRUE(encoder.Rgb(rgb, &truecolour));
  EXPECT_FALSE(ReplacePngPalette(truecolour, after.data(), &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ReplacePngPalette(std::vector<uint8_t>(40, 0), after.data(), &out));
}

}  // namespace
