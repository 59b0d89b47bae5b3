// Repeated frames spliced into an x264 stream as all-skip P-slices: the bits
// they are written in, and streams made by ffmpeg decoded back frame by frame.
#include "present/export/h264_repeats.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "splice_pictures.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The first bits as '0' and '1', highest bit of each byte first: i = 9 reads bit 6 of byte 1. The
// caller must not ask for more bits than the bytes hold.
std::string BitText(const Bytes& bytes, size_t bits) {
  std::string text;
  for (size_t i = 0; i < bits; ++i) text += (bytes[i / 8] >> (7 - i % 8) & 1) != 0 ? '1' : '0';
  return text;
}

// An unsigned value v is v + 1 in binary after one zero fewer than it has digits: 7 gives 1000, so
// 0001000. Signed values are first mapped to unsigned ones, k > 0 to 2k - 1 and others to -2k: 3
// becomes 5 and is written 00110, -2 becomes 4 and is written 00101.
TEST(RbspBits, ExpGolombNumbersAsTheStandardCodesThem) {
  const struct {
    bool isSigned;
    int64_t value;
    const char* bits;
  } cases[] = {
      {false, 0, "1"},
      {false, 1, "010"},
      {false, 2, "011"},
      {false, 3, "00100"},
      {false, 7, "0001000"},
      {false, 14, "0001111"},
      {true, 0, "1"},
      {true, 1, "010"},
      {true, -1, "011"},
      {true, 2, "00100"},
      {true, -2, "00101"},
      {true, 3, "00110"},
      {false, 255, "00000000100000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.isSigned ? " signed" : ""));
    RbspWriter w;
    if (c.isSigned) {
      w.Se(static_cast<int32_t>(c.value));
    } else {
      w.Ue(static_cast<uint32_t>(c.value));
    }
    const size_t length = std::string(c.bits).size();
    EXPECT_EQ(BitText(w.Bytes(), length), c.bits);
    // Bytes also gives a last byte that is only partly filled: the 17 bits of 255 take 3 bytes.
    EXPECT_EQ(w.Bytes().size(), (length + 7) / 8);
    RbspReader r(w.Bytes());
    EXPECT_EQ(c.isSigned ? int64_t{r.Se()} : int64_t{r.Ue()}, c.value);
    // The reader must stop right after the number, not at the end of the byte.
    EXPECT_EQ(r.BitPosition(), length);
    EXPECT_FALSE(r.Failed());
  }
}

TEST(RbspBits, MixedFieldsReadBackInOrderAndTheEndIsNoticed) {
  RbspWriter w;
  w.Bits(5, 3);
  w.Ue(4294967294u);  // the largest ue a 32-bit field holds
  // These two map to the unsigned values 4294967294 and 4294967293, the top of the range;
  // -2147483648 would need 4294967296, which does not fit.
  w.Se(-2147483647);
  w.Se(2147483647);
  w.Bits(0xABCD, 16);
  w.Ue(9);
  w.TrailingBits();
  RbspReader r(w.Bytes());
  EXPECT_EQ(r.Bits(3), 5u);
  EXPECT_EQ(r.Ue(), 4294967294u);
  EXPECT_EQ(r.Se(), -2147483647);
  EXPECT_EQ(r.Se(), 2147483647);
  EXPECT_EQ(r.Bits(16), 0xABCDu);
  EXPECT_EQ(r.Ue(), 9u);
  EXPECT_EQ(r.Bits(1), 1u);  // the stop bit
  // The rest of the stop bit's byte must be zero. Here the fields take 3 + 63 + 63 + 63 + 16 + 7
  // bits and the stop bit makes 216, exactly 27 bytes, so nothing is left to read; the condition
  // keeps the check right if the fields change.
  EXPECT_EQ(r.BitPosition() % 8 == 0 ? 0u : r.Bits(static_cast<int>(8 - r.BitPosition() % 8)), 0u);
  EXPECT_FALSE(r.Failed());
  // Reading up to the last bit is no failure; one bit more is.
  r.Bits(1);
  EXPECT_TRUE(r.Failed());
  // A number whose leading zeros run off the end.
  const Bytes zeros = {0, 0};
  RbspReader z(zeros);
  // With no 1 bit to end the run of zeros, the reader has to stop at the end of the data and
  // report it.
  z.Ue();
  EXPECT_TRUE(z.Failed());
}

// After two zero bytes, a 3 is inserted before any byte from 0 to 3. A 3 of the payload's own
// needs it too, or the way back would remove it as an inserted one; a 4 needs nothing.
TEST(EmulationPrevention, EveryStartCodeLookAlikeIsBrokenAndRestored) {
  const struct {
    Bytes rbsp, escaped;
  } cases[] = {
      {{0x65, 0, 0, 0, 0x80}, {0x65, 0, 0, 3, 0, 0x80}},
      {{0x65, 0, 0, 1, 0x80}, {0x65, 0, 0, 3, 1, 0x80}},
      {{0x65, 0, 0, 2, 0x80}, {0x65, 0, 0, 3, 2, 0x80}},
      {{0x65, 0, 0, 3, 0x80}, {0x65, 0, 0, 3, 3, 0x80}},
      {{0x65, 0, 0, 4, 0x80}, {0x65, 0, 0, 4, 0x80}},
      {{0x65, 0, 1, 0, 1}, {0x65, 0, 1, 0, 1}},
      // The count starts again after an inserted byte.
      {{0x65, 0, 0, 0, 0, 0, 0, 0x80}, {0x65, 0, 0, 3, 0, 0, 3, 0, 0, 0x80}},
      {{0x65, 0, 0, 3, 0, 0, 3, 0x80}, {0x65, 0, 0, 3, 3, 0, 0, 3, 3, 0x80}},
      // A payload ending in 00 00 would run into the next start code.
      {{0x65, 0x80, 0, 0}, {0x65, 0x80, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rbsp));
    Bytes escaped;
    AppendWithEmulationPrevention(c.rbsp, &escaped);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(WithoutEmulationPrevention(escaped), c.rbsp);
    // A 3 after two zeros is allowed here, as it is the inserted byte itself. Writing i + 2 <
    // size, not i < size - 2, avoids unsigned wrap-around on a short result.
    for (size_t i = 0; i + 2 < escaped.size(); ++i)
      EXPECT_FALSE(escaped[i] == 0 && escaped[i + 1] == 0 && escaped[i + 2] <= 2) << "at " << i;
  }
}

// --- Streams made by x264 ---

class Splice : public SplicePictures {
 protected:
  // x264's stream of the pictures, with `options` after the input.
  fs::path Encode(const fs::path& pictures, bool fullChroma, const std::vector<std::string>& options) const {
    // B-frames are off by default; the options come later, so a case can turn them on again with
    // bframes.
    std::vector<std::string> args = {"-c:v", "libx264", "-bf", "0"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-f", "h264"});
    return Encoded(pictures, fullChroma, args, "coded.h264");
  }

  std::vector<std::string> Decode(const fs::path& stream, bool fullChroma) const {
    return SplicePictures::Decode(stream, "h264", fullChroma);
  }

  // The stream spliced, into a file; *error as SpliceRepeats gives it.
  fs::path Spliced(const Bytes& stream, const std::vector<int64_t>& holds, std::string* error, bool* ok) const {
    return SplicePictures::Spliced(SpliceRepeats, stream, holds, "spliced.h264", error, ok);
  }
};

TEST_F(Splice, EachPictureDecodesAsOftenAsItHoldsPixelForPixel) {
  // cabac=0 is needed because the splice refuses CABAC streams, as the refusal test below checks.
  const std::vector<std::string> fast = {"-preset", "veryfast", "-crf", "20", "-x264-params", "cabac=0:ref=1"};
  const std::vector<std::string> lossless = {"-preset", "veryfast", "-qp", "0", "-x264-params", "cabac=0:ref=1"};
  // MaxFrameNum is 16 for x264's stream with one reference frame.
  const struct {
    const char* name;
    bool fullChroma;
    std::vector<std::string> options;
    // One entry for each picture: how many frames it lasts in the spliced stream, so 1 means no
    // repeat.
    std::vector<int64_t> holds;
  } cases[] = {
      {"4:2:0", false, fast, {1, 3, 1, 5}},
      {"4:2:0, ultrafast (no deblocking, no weighted prediction)",
       false,
       {"-preset", "ultrafast", "-crf", "20", "-x264-params", "cabac=0:ref=1"},
       {2, 1, 4, 1, 1, 3}},
      {"4:4:4 at a CRF", true, fast, {1, 3, 1, 5}},
      {"lossless 4:4:4", true, lossless, {1, 3, 1, 5}},
      {"frame_num wraps within a hold", false, fast, {1, 40, 2, 17, 1}},
      {"lossless, frame_num wraps", true, lossless, {3, 1, 33, 1, 16}},
      {"across an IDR",
       false,
       [&] {
         auto o = fast;
         // Pictures count from 0, so the key frames are the pictures held 3 and 20 times.
         // frame_num starts again at 0 on an IDR, and the 19 repeats after the second one carry it
         // past 16.
         o.insert(o.end(), {"-force_key_frames", "expr:eq(n,2)+eq(n,4)"});
         return o;
       }(),
       {2, 4, 3, 1, 20, 2}},
      {"lossless across an IDR",
       true,
       [&] {
         auto o = lossless;
         // The hold of 19 lies just before the key frame, so frame_num wraps and is then reset by
         // the IDR.
         o.insert(o.end(), {"-force_key_frames", "expr:eq(n,3)"});
         return o;
       }(),
       {1, 2, 19, 5, 1}},
      {"nothing held", false, fast, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path coded = Encode(Pictures(static_cast<int>(c.holds.size()), c.fullChroma), c.fullChroma, c.options);
    const fs::path spliced = ExpectEachPictureAsOftenAsItHolds(SpliceRepeats, "h264", coded, c.holds, c.fullChroma,
                                                               "spliced.h264");
    // fs::file_size throws on a path that names no file, so an empty path has to end the test
    // here.
    ASSERT_FALSE(spliced.empty());
    size_t frames = 0;
    for (const int64_t hold : c.holds) frames += static_cast<size_t>(hold);
    // A repeat is a handful of bytes, not a coded picture (start codes of
    // four bytes where x264 wrote three make up the rest).
    EXPECT_LT(fs::file_size(spliced), fs::file_size(coded) + 16 * (frames - c.holds.size()) + 16);
  }
}

TEST_F(Splice, AStreamItCannotRepeatIsRefusedByName) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<int64_t> holds;
    const char* says;
  } cases[] = {
      {"CABAC", {"-preset", "veryfast", "-x264-params", "ref=1"}, {1, 2, 1}, "CABAC"},
      {"B-frames order pictures by POC type 0",
       {"-preset", "veryfast", "-x264-params", "cabac=0:bframes=2"},
       {1, 2, 1, 1, 1, 1},
       "pic_order_cnt_type 0"},
      {"a picture more than sent", {"-x264-params", "cabac=0:ref=1"}, {1, 2}, "more pictures than the 2 sent"},
      {"a picture fewer than sent", {"-x264-params", "cabac=0:ref=1"}, {1, 2, 1, 1}, "3 pictures, 4 were sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case whose name begins with B gets 6 pictures to match its six holds, the others 3, so
    // renaming a case can change its input. The last two cases rely on 3 pictures not matching
    // their 2 and 4 holds.
    const fs::path coded = Encode(Pictures(c.name[0] == 'B' ? 6 : 3, false), false, c.options);
    std::string error;
    // Starts as true, so the refusal itself has to clear it.
    bool ok = true;
    Spliced(Read(coded), c.holds, &error, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(Splice, AWriteThatFailsEndsTheSpliceWithoutAnError) {
  const fs::path coded = Encode(Pictures(3, false), false, {"-x264-params", "cabac=0:ref=1"});
  // Three holds for three CAVLC pictures: the stream itself can be spliced, so the failing write
  // is what ends it.
  ExpectAFailedWriteEndsTheSplice(SpliceRepeats, Read(coded), {1, 2, 1});
}

}  // namespace
