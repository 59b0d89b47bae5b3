// Repeated frames spliced into a libvpx stream as frames that show a
// reference slot again: the headers they are read from and written as, and
// streams made by ffmpeg decoded back frame by frame.
#include "present/export/vp9_repeats.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "present/export/video_recorder.h"
#include "splice_pictures.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from a text of bits ("10 00 0 ..."; spaces only for the reader),
// the last byte filled with zeros.
Bytes FromBits(const std::string& text) {
  Bytes bytes;
  int used = 8;
  for (const char c : text) {
    if (c == ' ') continue;
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (c == '1') bytes.back() = static_cast<uint8_t>(bytes.back() | 0x80 >> used);
    ++used;
  }
  return bytes;
}

const std::string kSync = " 01001001 10000011 01000010 ";

TEST(Vp9FrameHeader, EachKindOfFrameSaysWhichSlotsItIsStoredIn) {
  const struct {
    const char* name;
    std::string bits;
    Vp9FrameHeader want;
  } cases[] = {
      // marker, profile (low bit first), show_existing, frame_type, show_frame, error_resilient
      {"a key frame", "10 00 0 0 1 0" + kSync + "010 0", {0, false, 0, true, true, false, 0xff}},
      {"a key frame in profile 1", "10 10 0 0 1 0" + kSync + "010 0 00 0", {1, false, 0, true, true, false, 0xff}},
      {"a hidden key frame", "10 00 0 0 0 0" + kSync + "010 0", {0, false, 0, true, false, false, 0xff}},
      // then reset_frame_context, refresh_frame_flags
      {"an inter frame", "10 00 0 1 1 0 00 00000001 000 0", {0, false, 0, false, true, false, 0x01}},
      {"an inter frame in profile 2", "10 01 0 1 1 0 10 01000100 000 0", {2, false, 0, false, true, false, 0x44}},
      {"error resilient: no reset_frame_context",
       "10 00 0 1 1 1 00100100 000",
       {0, false, 0, false, true, false, 0x24}},
      {"a hidden inter frame", "10 00 0 1 0 0 0 00 11000000 000", {0, false, 0, false, false, false, 0xc0}},
      // intra_only, reset_frame_context, the sync code, colour fields outside
      // profile 0, refresh_frame_flags
      {"intra-only", "10 00 0 1 0 0 1 00" + kSync + "00010000", {0, false, 0, false, false, true, 0x10}},
      {"intra-only, error resilient", "10 00 0 1 0 1 1" + kSync + "00000110", {0, false, 0, false, false, true, 0x06}},
      // colour space BT.709, studio range, 4:4:4, reserved zero
      {"intra-only in profile 1",
       "10 10 0 1 0 0 1 00" + kSync + "010 0 00 0 10000000",
       {1, false, 0, false, false, true, 0x80}},
      {"intra-only in profile 1, RGB",
       "10 10 0 1 0 0 1 01" + kSync + "111 0 00000011",
       {1, false, 0, false, false, true, 0x03}},
      // 10 bits, BT.709, studio range (4:2:0 by its profile)
      {"intra-only in profile 2",
       "10 01 0 1 0 0 1 00" + kSync + "0 010 0 00100000",
       {2, false, 0, false, false, true, 0x20}},
      {"intra-only in profile 3",
       "10 11 0 0 1 0 0 1 00" + kSync + "1 010 1 10 0 00001000",
       {3, false, 0, false, false, true, 0x08}},
      {"a repeat of slot 6", "10 00 1 110", {0, true, 6, false, true, false, 0}},
      {"a repeat in profile 3 has a reserved bit", "10 11 0 1 011", {3, true, 3, false, true, false, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto h = ReadVp9FrameHeader(FromBits(c.bits), &why);
    ASSERT_TRUE(h) << why;
    EXPECT_EQ(h->profile, c.want.profile);
    EXPECT_EQ(h->showExisting, c.want.showExisting);
    EXPECT_EQ(h->shownSlot, c.want.shownSlot);
    EXPECT_EQ(h->keyFrame, c.want.keyFrame);
    EXPECT_EQ(h->showFrame, c.want.showFrame);
    EXPECT_EQ(h->intraOnly, c.want.intraOnly);
    EXPECT_EQ(h->refreshSlots, c.want.refreshSlots);
  }
}

TEST(Vp9FrameHeader, WhatIsNoFrameHeaderIsSaidSo) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"no frame marker", FromBits("01 00 0 0 1 0" + kSync), "frame marker"},
      {"profile 3's reserved bit set", FromBits("10 11 1 0 1 0" + kSync), "reserved bit"},
      {"a key frame's sync code wrong", FromBits("10 00 0 0 1 0 01001001 10000011 01000011"), "sync code"},
      {"an intra-only frame's sync code wrong", FromBits("10 00 0 1 0 0 1 00 01001001 00000011 01000010 0"),
       "sync code"},
      {"profile 1's reserved colour bit set", FromBits("10 10 0 1 0 0 1 00" + kSync + "010 0 00 1 10000000"),
       "colour fields"},
      {"a key frame cut short", FromBits("10 00 0 0 1 0 01001001"), "ends early"},
      {"an inter frame cut short", FromBits("10 00 0 1 1 0 00 0"), "ends early"},
      {"nothing", {}, "frame marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ReadVp9FrameHeader(c.bytes, &why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

TEST(Vp9FrameHeader, ARepeatIsOneByteNamingItsSlotTwoInProfile3) {
  EXPECT_EQ(Vp9ShowExistingFrame(0, 0), Bytes{0x88});
  EXPECT_EQ(Vp9ShowExistingFrame(1, 7), Bytes{0xaf});
  EXPECT_EQ(Vp9ShowExistingFrame(3, 5), (Bytes{0xb6, 0x80}));
  for (int profile = 0; profile < 4; ++profile) {
    for (int slot = 0; slot < 8; ++slot) {
      SCOPED_TRACE("profile " + std::to_string(profile) + " slot " + std::to_string(slot));
      const Bytes frame = Vp9ShowExistingFrame(profile, slot);
      EXPECT_EQ(frame.size(), profile == 3 ? 2u : 1u);
      std::string why;
      const auto h = ReadVp9FrameHeader(frame, &why);
      ASSERT_TRUE(h) << why;
      EXPECT_TRUE(h->showExisting);
      EXPECT_EQ(h->shownSlot, slot);
      EXPECT_EQ(h->profile, profile);
      // Not to be taken for a superframe's index.
      EXPECT_NE(frame.back() & 0xe0, 0xc0);
    }
  }
}

// --- Streams made by libvpx ---

class Vp9Splice : public SplicePictures {
 protected:
  // libvpx's IVF stream of `count` pictures with the recorder's own
  // settings for VP9 (the native size's 4:4:4, or an enlarged one's 4:2:0,
  // or lossless) and `options` after them.
  fs::path Encode(int count, bool fullChroma, bool lossless, const std::vector<std::string>& options,
                  const char* name = "coded.ivf") const {
    std::vector<std::string> args = VideoFormatFor("x.webm", fullChroma ? 1 : 2, lossless)->encoder;
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-f", "ivf"});
    return Encoded(Pictures(count, fullChroma), fullChroma, args, name);
  }

  std::vector<std::string> Decode(const fs::path& stream, bool fullChroma) const {
    return SplicePictures::Decode(stream, "ivf", fullChroma);
  }

  // The stream spliced, into a file; *error as SpliceVp9Repeats gives it.
  fs::path Spliced(const Bytes& stream, const std::vector<int64_t>& holds, std::string* error, bool* ok) const {
    return SplicePictures::Spliced(SpliceVp9Repeats, stream, holds, "spliced.ivf", error, ok);
  }
};

// Where each frame of an IVF stream begins, and how long it is.
std::vector<std::pair<size_t, size_t>> IvfFrames(const Bytes& ivf) {
  std::vector<std::pair<size_t, size_t>> frames;
  for (size_t at = 32; at + 12 <= ivf.size();) {
    const size_t size = ivf[at] | ivf[at + 1] << 8 | ivf[at + 2] << 16 | size_t{ivf[at + 3]} << 24;
    frames.emplace_back(at + 12, size);
    at += 12 + size;
  }
  return frames;
}

const std::vector<std::string> kNoLookAhead = {"-auto-alt-ref", "0", "-lag-in-frames", "0"};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

TEST_F(Vp9Splice, EachPictureDecodesAsOftenAsItHoldsPixelForPixel) {
  const struct {
    const char* name;
    bool fullChroma, lossless;
    std::vector<std::string> options;
    std::vector<int64_t> holds;
    int keyFrames;
  } cases[] = {
      {"profile 0 (4:2:0)", false, false, kNoLookAhead, {1, 3, 1, 5}, 1},
      {"profile 1 (4:4:4)", true, false, kNoLookAhead, {2, 1, 4, 1, 1, 3}, 1},
      {"lossless, profile 1", true, true, kNoLookAhead, {1, 3, 1, 5}, 1},
      {"long holds", false, false, kNoLookAhead, {1, 40, 2, 17, 1}, 1},
      {"across key frames",
       false,
       false,
       With(kNoLookAhead, {"-force_key_frames", "expr:eq(n,2)+eq(n,4)"}),
       {2, 4, 3, 1, 20, 2},
       3},
      {"lossless across a key frame",
       true,
       true,
       With(kNoLookAhead, {"-force_key_frames", "expr:eq(n,3)"}),
       {1, 2, 19, 5, 1},
       2},
      // Every frame then says all it needs itself.
      {"error resilient", false, false, With(kNoLookAhead, {"-error-resilient", "default"}), {3, 1, 2, 4}, 1},
      {"nothing held", false, false, kNoLookAhead, {1, 1, 1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path coded = Encode(static_cast<int>(c.holds.size()), c.fullChroma, c.lossless, c.options);
    const Bytes stream = Read(coded);
    int keyFrames = 0;
    for (const auto& [at, size] : IvfFrames(stream)) {
      std::string why;
      const auto h = ReadVp9FrameHeader({stream.data() + at, size}, &why);
      ASSERT_TRUE(h) << why;
      EXPECT_EQ(h->profile, c.fullChroma ? 1 : 0);
      keyFrames += h->keyFrame ? 1 : 0;
    }
    EXPECT_EQ(keyFrames, c.keyFrames);
    const fs::path spliced = ExpectEachPictureAsOftenAsItHolds(SpliceVp9Repeats, "ivf", coded, c.holds, c.fullChroma,
                                                               "spliced.ivf");
    ASSERT_FALSE(spliced.empty());
    // libvpx's decoder, which browsers use, puts out the same frames.
    EXPECT_TRUE(SplicePictures::Decode(spliced, "ivf", c.fullChroma, "libvpx-vp9") == Decode(spliced, c.fullChroma));
    size_t frames = 0;
    for (const int64_t hold : c.holds) frames += static_cast<size_t>(hold);
    // A repeat is its 12-byte IVF header and one byte; the coded frames
    // come through as they were.
    const Bytes out = Read(spliced);
    EXPECT_EQ(out.size(), stream.size() + 13 * (frames - c.holds.size()));
    const auto outFrames = IvfFrames(out);
    ASSERT_EQ(outFrames.size(), frames);
    for (size_t k = 0; k < outFrames.size(); ++k) {
      // Numbered one after another, from 0.
      const size_t at = outFrames[k].first - 8;
      EXPECT_EQ(out[at] | out[at + 1] << 8, static_cast<int>(k)) << "frame " << k;
    }
    EXPECT_EQ(out[24] | out[25] << 8, static_cast<int>(frames));  // the frame count
  }
}

// One bit of a frame set or cleared, counted from the first.
void SetBit(Bytes* stream, size_t frameAt, size_t bit, bool one) {
  uint8_t& byte = (*stream)[frameAt + bit / 8];
  const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
  byte = static_cast<uint8_t>(one ? byte | mask : byte & ~mask);
}

TEST_F(Vp9Splice, AStreamItCannotRepeatIsRefusedByName) {
  const Bytes good = Read(Encode(4, false, false, kNoLookAhead));
  const auto frames = IvfFrames(good);
  ASSERT_EQ(frames.size(), 4u);
  const size_t second = frames[1].first;
  // An inter frame's header: marker, profile, show_existing, frame_type,
  // show_frame (bit 6), error_resilient, reset_frame_context, then
  // refresh_frame_flags at bits 10 to 17.
  ASSERT_EQ(good[second] & 0xfe, 0x86);
  Bytes hidden = good;
  SetBit(&hidden, second, 6, false);
  Bytes storedNowhere = good;
  for (size_t bit = 10; bit < 18; ++bit) SetBit(&storedNowhere, second, bit, false);
  Bytes noMarker = good;
  noMarker[frames[2].first] = 0x06;
  Bytes noKeyFrame(good.begin(), good.begin() + 32);
  noKeyFrame.insert(noKeyFrame.end(), good.begin() + static_cast<std::ptrdiff_t>(second - 12), good.end());
  Bytes notIvf = good;
  notIvf[0] = 'R';
  const Bytes vp8 = Read(Encode(3, false, false, {"-c:v", "libvpx", "-pix_fmt", "yuv420p"}, "vp8.ivf"));
  // libvpx packs its hidden alternate reference frames with the next shown
  // one when it looks ahead, as it does in two passes.
  const std::vector<std::string> twoPass = {"-deadline", "good", "-cpu-used",    "4",
                                            "-b:v",      "200k", "-passlogfile", (folder_ / "pass").string()};
  Encode(20, false, false, With(twoPass, {"-pass", "1"}), "pass1.ivf");
  const Bytes superframes = Read(
      Encode(20, false, false, With(twoPass, {"-pass", "2", "-auto-alt-ref", "1", "-lag-in-frames", "25"})));
  const std::vector<int64_t> ones(20, 1);
  const struct {
    const char* name;
    Bytes stream;
    std::vector<int64_t> holds;
    const char* says;
  } cases[] = {
      {"a superframe", superframes, ones, "superframe"},
      {"a hidden frame", hidden, {1, 2, 1, 1}, "frame 1 is hidden"},
      {"a frame stored in no slot", storedNowhere, {1, 2, 1, 1}, "frame 1 is stored in no reference slot"},
      {"a frame that is none", noMarker, {1, 2, 1, 1}, "frame 2 is damaged: it does not begin with a frame marker"},
      {"no key frame first", noKeyFrame, {2, 1, 1}, "does not begin with a key frame"},
      {"cut in a frame", Bytes(good.begin(), good.end() - 5), {1, 2, 1, 1}, "frame 3 runs past the stream's end"},
      {"cut in a frame's header",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(second) - 4),
       {1, 2, 1, 1},
       "frame 1's IVF header is cut short"},
      {"cut in the file's header", Bytes(good.begin(), good.begin() + 20), {1}, "IVF header is cut short"},
      {"not IVF", notIvf, {1, 2, 1, 1}, "not IVF"},
      {"VP8", vp8, {1, 1, 1}, "not VP9"},
      {"a picture more than sent", good, {1, 2, 1}, "more pictures than the 3 sent"},
      {"a picture fewer than sent", good, {1, 2, 1, 1, 1}, "4 pictures, 5 were sent"},
      {"a picture sent to last no frames", good, {1, 0, 1, 1}, "last no frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    bool ok = true;
    Spliced(c.stream, c.holds, &error, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(Vp9Splice, ADamagedStreamIsRefusedOrSplicedNeverReadPastItsEnd) {
  const Bytes good = Read(Encode(4, true, false, kNoLookAhead));
  const std::vector<int64_t> holds = {1, 2, 1, 3};
  auto splice = [&](std::span<const uint8_t> stream) {
    // A copy of exactly the stream's size, so that a read past it is one a
    // sanitizer sees.
    const Bytes copy(stream.begin(), stream.end());
    std::string error;
    Bytes out;
    const bool ok = SpliceVp9Repeats(
        copy, holds,
        [&](std::span<const uint8_t> piece) {
          out.insert(out.end(), piece.begin(), piece.end());
          return true;
        },
        &error);
    EXPECT_NE(ok, !error.empty()) << error;
    if (ok) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "DKIF");
    }
  };
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    splice({good.data(), size});
  }
  // Every byte of the file's header, of each frame's and of each frame's
  // own first bytes, every bit of them flipped; the rest at a stride.
  std::set<size_t> places;
  for (size_t at = 0; at < 32; ++at) places.insert(at);
  for (const auto& [start, size] : IvfFrames(good))
    for (size_t at = start - 12; at < start + std::min<size_t>(size, 16); ++at) places.insert(at);
  for (size_t at = 0; at < good.size(); at += 97) places.insert(at);
  Bytes damaged = good;
  for (const size_t at : places) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(at));
      damaged[at] = static_cast<uint8_t>(good[at] ^ (1 << bit));
      splice(damaged);
      damaged[at] = 0xff;
      splice(damaged);
      damaged[at] = good[at];
    }
  }
}

TEST_F(Vp9Splice, AWriteThatFailsEndsTheSpliceWithoutAnError) {
  ExpectAFailedWriteEndsTheSplice(SpliceVp9Repeats, Read(Encode(3, false, false, kNoLookAhead)), {1, 2, 1});
}

}  // namespace
