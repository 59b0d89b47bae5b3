// The VP9 encoders' chunks joined into one stream: real libvpx streams, each
// holding two chunks far apart in its own time, with the recorder's own
// settings and key frame rule.
#include "present/export/ivf_chunks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "present/export/ivf_file.h"
#include "present/export/video_recorder.h"
#include "present/export/vp9_repeats.h"
#include "splice_pictures.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Each frame of an IVF stream: its time and its data.
std::vector<std::pair<uint64_t, Bytes>> IvfFrames(const Bytes& ivf) {
  // An IVF stream opens with a 32-byte header. Each frame then has 12 bytes of its own, 4 for the
  // data's size and 8 for its time, and the data follows.
  std::vector<std::pair<uint64_t, Bytes>> frames;
  for (size_t at = 32; at + 12 <= ivf.size();) {
    const size_t size = IvfNumber(ivf, at, 4);
    frames.emplace_back(IvfNumber(ivf, at + 4, 8), Bytes(ivf.begin() + static_cast<long>(at + 12),
                                                         ivf.begin() + static_cast<long>(at + 12 + size)));
    at += 12 + size;
  }
  return frames;
}

// SetUp encodes the same 11 pictures into two streams the way two encoders would share them. The
// tests then join those streams, or damaged copies of them, by a list of chunks.
class IvfChunks : public SplicePictures {
 protected:
  static constexpr int kPictures = 11;
  // In each encoder's time (tenths of a second) its second chunk begins
  // 65536 s on, as the recorder spaces them.
  static constexpr int64_t kSecond = 655360;

  // The pictures [first, first + count) and [second, kPictures), losslessly,
  // the second run from kSecond on, with the recorder's VP9 settings.
  Bytes Encode(int first, int count, int second, const char* name) const {
    // At 10 frames a second one picture lasts one tick of the 1/10 time base set below, so times
    // can be counted in pictures.
    VideoFormat format = *VideoFormatFor("x.webm", 1, true);
    format.frameRate = "10";
    format.constantRate = true;
    const std::vector<std::string> recorder = FfmpegStreamArguments(format, VideoGeometryFor(1));
    // The key frame rule is lifted from the recorder's own arguments, the option and the value
    // after it, so the option has to be in that list.
    const auto keys = std::find(recorder.begin(), recorder.end(), "-force_key_frames");
    std::vector<std::string> args = format.encoder;
    // Without alternate reference frames and lookahead, libvpx gives one packet for each picture
    // and none that is hidden, so frames can be counted as pictures.
    args.insert(args.end(), {"-auto-alt-ref", "0", "-lag-in-frames", "0", *keys, *(keys + 1)});
    const std::string n = std::to_string(count);
    // For a_ (first 0, count 3, second 6) the filter keeps pictures 0-2 at times 0-2 and pictures
    // 6-10 at 655360-655364. Passthrough keeps ffmpeg from filling the gap between them with
    // repeats.
    args.insert(args.end(), {"-vf",
                             "select='between(n\\," + std::to_string(first) + "\\," +
                                 std::to_string(first + count - 1) + ")+gte(n\\," + std::to_string(second) +
                                 ")',setpts='if(lt(N\\," + n + ")\\,N\\," + std::to_string(kSecond) + "+N-" + n + ")'",
                             "-fps_mode", "passthrough", "-enc_time_base", "1/10", "-f", "ivf"});
    return Read(Encoded(Pictures(kPictures, true), true, args, name));
  }

  void SetUp() override {
    SplicePictures::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked about here
    // before anything is encoded.
    if (IsSkipped()) return;
    a_ = Encode(0, 3, 6, "a.ivf");   // pictures 0-2, then 6-10
    // Picture 99 is beyond the last one, so this stream has no second chunk.
    b_ = Encode(3, 3, 99, "b.ivf");  // pictures 3-5
  }

  Bytes a_, b_;
  // As the recorder deals them out: 0-2 to the first encoder, 3-5 to the
  // second, 6-10 to the first again.
  const std::vector<IvfChunk> chunks_ = {{0, 3, 0, 0}, {1, 3, 0, 3}, {0, 5, kSecond, 6}};
};

TEST_F(IvfChunks, JoinedEveryPictureIsBackInItsPlaceAtItsTimeAKeyFrameOnlyWhereAChunkBegins) {
  Bytes joined;
  std::string error;
  ASSERT_TRUE(JoinIvfChunks({a_, b_}, chunks_, &joined, &error)) << error;
  const auto frames = IvfFrames(joined);
  ASSERT_EQ(frames.size(), size_t{kPictures});
  // The count in the header has to cover both streams: a_ holds 8 frames and b_ 3.
  EXPECT_EQ(IvfNumber(joined, 24, 4), uint64_t{kPictures}) << "the header's frame count";
  for (size_t i = 0; i < frames.size(); ++i) {
    // The encoders' own times are gone: the frame a_ held at 655360 is now at 6.
    EXPECT_EQ(frames[i].first, i) << "frame " << i << "'s time";
    std::string why;
    const auto header = ReadVp9FrameHeader(frames[i].second, &why);
    ASSERT_TRUE(header) << why;
    EXPECT_EQ(header->keyFrame, i == 0 || i == 3 || i == 6) << "frame " << i;
  }
  const fs::path file = folder_ / "joined.ivf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Decode opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(joined.data()), static_cast<std::streamsize>(joined.size()));
  const std::vector<std::string> decoded = Decode(file, "ivf", true);
  // The encoding is lossless, so each decoded picture must equal its source byte for byte.
  // Comparing inside EXPECT_TRUE keeps raw pictures out of a failure's message.
  const Bytes raw = Read(Pictures(kPictures, true));
  const size_t frame = raw.size() / kPictures;
  ASSERT_EQ(decoded.size(), size_t{kPictures});
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_TRUE(decoded[i] == std::string(raw.begin() + static_cast<long>(i * frame),
                                          raw.begin() + static_cast<long>((i + 1) * frame)))
        << "picture " << i;
}

TEST_F(IvfChunks, StreamsThatDoNotHoldTheirChunksAsSaidAreRefusedByName) {
  // The last frame of a_ loses its final 5 bytes. It is frame 4 of the third chunk, the one the
  // refusal names.
  Bytes cut = a_;
  cut.resize(cut.size() - 5);
  // Byte 12 is the low byte of the width in the IVF header, so only the stated size differs from
  // that of a_.
  Bytes wider = b_;
  wider[12] = static_cast<uint8_t>(wider[12] + 16);
  const Bytes notIvf(64, 7);
  // A chunk reads: encoder, number of frames, time in that encoder's stream, time in the joined
  // one. Asking a_ for 4 frames at 0 runs into the one at 655360. Asking b_ for 2 leaves one over,
  // and for 4 leaves one missing.
  const struct {
    const char* name;
    std::vector<Bytes> streams;
    std::vector<IvfChunk> chunks;
    const char* refusal;
  } cases[] = {
      {"a chunk that runs into the next one's time",
       {a_, b_},
       {{0, 4, 0, 0}, {1, 3, 0, 4}, {0, 4, kSecond, 7}},
       "frame 3 of chunk 0 is at 655360, outside its chunk's time"},
      {"a chunk that begins where no key frame is",
       {a_, b_},
       {{0, 1, 0, 0}, {0, 2, 1, 1}},
       "chunk 1 does not begin with a key frame"},
      {"frames left over",
       {a_, b_},
       {{0, 3, 0, 0}, {1, 2, 0, 3}, {0, 5, kSecond, 5}},
       "encoder 1's stream holds more frames than its chunks"},
      {"frames missing",
       {a_, b_},
       {{0, 3, 0, 0}, {1, 4, 0, 3}, {0, 5, kSecond, 7}},
       "frame 3 of chunk 1 is missing: encoder 1's stream ends"},
      {"a chunk of no encoder", {a_, b_}, {{2, 3, 0, 0}}, "chunk 0 names no stream"},
      {"a stream cut short", {cut, b_}, chunks_, "frame 4 of chunk 2 is cut short"},
      {"streams of two sizes", {a_, wider}, chunks_, "encoder 1's stream is not of the first one's codec"},
      {"not IVF", {notIvf}, {{0, 1, 0, 0}}, "encoder 0's stream is not IVF"},
      {"no stream", {}, {}, "there is no stream to join"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The spans only point into the case's own vectors, which outlive the call.
    const std::vector<std::span<const uint8_t>> streams(c.streams.begin(), c.streams.end());
    Bytes joined;
    std::string error;
    EXPECT_FALSE(JoinIvfChunks(streams, c.chunks, &joined, &error));
    // Only the start of the message is fixed, so it may go on with more detail.
    EXPECT_TRUE(error.starts_with(c.refusal)) << error;
  }
}

}  // namespace
