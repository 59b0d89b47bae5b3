/*
 * Walks the chunk list once, copying each frame's data unchanged into the joined stream behind a
 * newly written frame header. Each stream has its own read position, set past the file header at
 * first and only ever moved forward, so an encoder's chunks must be listed in the order its stream
 * holds them. Checks run between the copies, so after a failure *joined may hold part of the
 * result.
 */
#include "present/export/ivf_chunks.h"

#include <climits>
#include <cstring>
#include <optional>

#include "present/export/ivf_file.h"
#include "present/export/vp9_repeats.h"

namespace {

// One encoder's stream, read a frame at a time.
struct StreamReader {
  std::span<const uint8_t> ivf;
  // Offset of the next unread frame header. It never passes ivf.size(), so the subtractions from
  // the size below cannot wrap.
  size_t at = 0;
};

bool Refuse(const std::string& why, std::string* error) {
  *error = why;
  return false;
}

}  // namespace

bool JoinIvfChunks(const std::vector<std::span<const uint8_t>>& streams, const std::vector<IvfChunk>& chunks,
                   std::vector<uint8_t>* joined, std::string* error) {
  joined->clear();
  std::vector<StreamReader> readers;
  for (size_t s = 0; s < streams.size(); ++s) {
    const std::span<const uint8_t> ivf = streams[s];
    const std::string name = "encoder " + std::to_string(s) + "'s stream";
    const std::optional<size_t> headerSize = IvfFramesStart(ivf, name, error);
    // Success means at least 32 bytes are there, which keeps the comparison of bytes 8 to 23
    // within both streams.
    if (!headerSize) return false;
    // The codec, the size and the time base: the same in each.
    if (s > 0 && std::memcmp(ivf.data() + 8, streams[0].data() + 8, 16) != 0)
      return Refuse(name + " is not of the first one's codec, size and time base", error);
    readers.push_back({ivf, *headerSize});
  }
  if (readers.empty()) return Refuse("there is no stream to join", error);
  uint64_t total = 0;
  for (const IvfChunk& chunk : chunks) total += static_cast<uint64_t>(chunk.pictures);
  PutIvfHeader(streams[0], total, joined);
  for (size_t c = 0; c < chunks.size(); ++c) {
    const IvfChunk& chunk = chunks[c];
    if (chunk.encoder < 0 || static_cast<size_t>(chunk.encoder) >= readers.size())
      return Refuse("chunk " + std::to_string(c) + " names no stream", error);
    StreamReader& r = readers[static_cast<size_t>(chunk.encoder)];
    // The chunk's frames lie from its own start to the next one's of its encoder.
    int64_t localEnd = INT64_MAX;
    // For chunks of encoders 0, 1, 0 with local starts 0, 0, 500, the first may hold times 0 to
    // 499; the last has no upper limit.
    for (size_t n = c + 1; n < chunks.size(); ++n)
      if (chunks[n].encoder == chunk.encoder) {
        localEnd = chunks[n].localStart;
        break;
      }
    for (int64_t p = 0; p < chunk.pictures; ++p) {
      const std::string frame = "frame " + std::to_string(p) + " of chunk " + std::to_string(c);
      if (r.ivf.size() - r.at < kIvfFrameHeader)
        return Refuse(frame + " is missing: encoder " + std::to_string(chunk.encoder) + "'s stream ends", error);
      const size_t size = IvfNumber(r.ivf, r.at, 4);
      const auto local = static_cast<int64_t>(IvfNumber(r.ivf, r.at + 4, 8));
      // Compared with what is left rather than added to the position, so a huge size cannot
      // overflow.
      if (size > r.ivf.size() - r.at - kIvfFrameHeader) return Refuse(frame + " is cut short", error);
      const std::span<const uint8_t> data = r.ivf.subspan(r.at + kIvfFrameHeader, size);
      if (local < chunk.localStart || local >= localEnd)
        return Refuse(frame + " is at " + std::to_string(local) + ", outside its chunk's time", error);
      if (p == 0) {
        std::string why;
        const std::optional<Vp9FrameHeader> header = ReadVp9FrameHeader(data, &why);
        if (!header || !header->keyFrame)
          return Refuse("chunk " + std::to_string(c) + " does not begin with a key frame", error);
      }
      PutIvfNumber(size, 4, joined);
      // The distance from the chunk's start is kept: with localStart 500 and start 90, a frame at
      // 503 goes to 93.
      PutIvfNumber(static_cast<uint64_t>(chunk.start + (local - chunk.localStart)), 8, joined);
      joined->insert(joined->end(), data.begin(), data.end());
      r.at += kIvfFrameHeader + size;
    }
  }
  for (size_t s = 0; s < readers.size(); ++s)
    if (readers[s].at != readers[s].ivf.size())
      return Refuse("encoder " + std::to_string(s) + "'s stream holds more frames than its chunks", error);
  return true;
}
