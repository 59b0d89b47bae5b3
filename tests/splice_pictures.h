// Streams to splice repeats into, made by ffmpeg in the test from a few
// distinct synthetic pictures, and any stream decoded back frame by frame.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "child_process.h"

class SplicePictures : public testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;
  using Splicer = bool (*)(std::span<const uint8_t>, const std::vector<int64_t>&,
                           const std::function<bool(std::span<const uint8_t>)>&, std::string*);
  static constexpr int kWidth = 72, kHeight = 40;  // 5 x 3 H.264 macroblocks, the last ones cropped

  void SetUp() override {
    if (!ToolInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-splice-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // `count` distinct pictures, each a pattern that moves and changes, as
  // planar Y'CbCr in 4:2:0 or 4:4:4.
  std::filesystem::path Pictures(int count, bool fullChroma) const {
    const std::filesystem::path file = folder_ / (fullChroma ? "p444.yuv" : "p420.yuv");
    std::ofstream out(file, std::ios::binary);
    const int cw = fullChroma ? kWidth : kWidth / 2, ch = fullChroma ? kHeight : kHeight / 2;
    for (int p = 0; p < count; ++p) {
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          out.put(static_cast<char>((x * 5 + y * 3 + p * 7 + (x * y * (p + 1)) % 23) & 255));
      for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x) out.put(static_cast<char>(64 + ((x + p) * (plane + 2) + y * p) % 128));
    }
    return file;
  }

  // ffmpeg's stream of the pictures, at 10 a second, with `options` (the
  // codec and container) after the input, into `name`.
  std::filesystem::path Encoded(const std::filesystem::path& pictures, bool fullChroma,
                                const std::vector<std::string>& options, const std::string& name) const {
    const std::filesystem::path out = folder_ / name;
    std::vector<std::string> args = {"ffmpeg",   "-v",
                                     "error",    "-y",
                                     "-f",       "rawvideo",
                                     "-s",       Size(),
                                     "-pix_fmt", PixelFormat(fullChroma),
                                     "-r",       "10",
                                     "-i",       pictures.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(out.string());
    ToolOutput(args);
    return out;
  }

  // Every frame a decoder (ffmpeg's own, or `decoder`) gets out of a stream
  // in `format` (ffmpeg's -f), whole.
  std::vector<std::string> Decode(const std::filesystem::path& stream, const char* format, bool fullChroma,
                                  const std::string& decoder = "") const {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-f", format};
    if (!decoder.empty()) args.insert(args.end(), {"-c:v", decoder});
    args.insert(args.end(), {"-i", stream.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                             PixelFormat(fullChroma), "pipe:1"});
    const std::string all = ToolOutput(args);
    const size_t frame = size_t{kWidth} * kHeight * (fullChroma ? 3 : 1) +
                         (fullChroma ? 0 : size_t{kWidth} * kHeight / 2);
    std::vector<std::string> frames;
    for (size_t at = 0; at + frame <= all.size(); at += frame) frames.push_back(all.substr(at, frame));
    EXPECT_EQ(all.size() % frame, 0u);
    return frames;
  }

  static Bytes Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // The stream spliced by `splice` into `name`; *error as it gives it.
  std::filesystem::path Spliced(Splicer splice, const Bytes& stream, const std::vector<int64_t>& holds,
                                const std::string& name, std::string* error, bool* ok) const {
    const std::filesystem::path out = folder_ / name;
    std::ofstream file(out, std::ios::binary);
    *ok = splice(
        stream, holds,
        [&](std::span<const uint8_t> piece) {
          file.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
          return true;
        },
        error);
    return out;
  }

  // The coded stream (in `format`, ffmpeg's -f) spliced by `splice` into
  // `name`, and both decoded: the spliced one must give each distinct
  // picture of the coded one as often as it holds, pixel for pixel. The
  // spliced stream, or "" where it could not be made.
  std::filesystem::path ExpectEachPictureAsOftenAsItHolds(Splicer splice, const char* format,
                                                          const std::filesystem::path& coded,
                                                          const std::vector<int64_t>& holds, bool fullChroma,
                                                          const std::string& name) const {
    const std::vector<std::string> pictures = Decode(coded, format, fullChroma);
    EXPECT_EQ(pictures.size(), holds.size());
    if (pictures.size() != holds.size()) return "";
    for (size_t i = 1; i < pictures.size(); ++i) EXPECT_TRUE(pictures[i] != pictures[i - 1]) << "picture " << i;
    std::string error;
    bool ok = false;
    const std::filesystem::path spliced = Spliced(splice, Read(coded), holds, name, &error, &ok);
    EXPECT_TRUE(ok) << error;
    if (!ok) return "";
    const std::vector<std::string> frames = Decode(spliced, format, fullChroma);
    std::vector<std::string> expected;
    for (size_t i = 0; i < holds.size(); ++i) expected.insert(expected.end(), holds[i], pictures[i]);
    EXPECT_EQ(frames.size(), expected.size());
    // Compared whole, so a mismatch names the frame, not its bytes.
    for (size_t k = 0; k < frames.size() && k < expected.size(); ++k)
      EXPECT_TRUE(frames[k] == expected[k]) << "frame " << k;
    return spliced;
  }

  // A write that fails ends the splice at once, with no error of its own:
  // the failure is the writer's to tell.
  static void ExpectAFailedWriteEndsTheSplice(Splicer splice, const Bytes& stream, const std::vector<int64_t>& holds) {
    int calls = 0;
    std::string error = "left over";
    EXPECT_FALSE(splice(
        stream, holds,
        [&](std::span<const uint8_t>) {
          ++calls;
          return false;
        },
        &error));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "");
  }

  static std::string Size() { return std::to_string(kWidth) + "x" + std::to_string(kHeight); }
  static const char* PixelFormat(bool fullChroma) { return fullChroma ? "yuv444p" : "yuv420p"; }

  std::filesystem::path folder_;
};
