#include "present/export/ivf_chunks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "present/export/vp9_repeats.h"

namespace {

constexpr size_t kIvfHeader = 32, kIvfFrameHeader = 12;

uint64_t Le(std::span<const uint8_t> bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

void PutLe(uint64_t value, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One encoder's stream, read a frame at a time.
struct StreamReader {
  std::span<const uint8_t> ivf;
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
    if (ivf.size() < kIvfHeader || std::memcmp(ivf.data(), "DKIF", 4) != 0) return Refuse(name + " is not IVF", error);
    const size_t headerSize = Le(ivf, 6, 2);
    if (headerSize < kIvfHeader || headerSize > ivf.size()) return Refuse(name + "'s IVF header is damaged", error);
    // The codec, the size and the time base: the same in each.
    if (s > 0 && std::memcmp(ivf.data() + 8, streams[0].data() + 8, 16) != 0)
      return Refuse(name + " is not of the first one's codec, size and time base", error);
    readers.push_back({ivf, headerSize});
  }
  if (readers.empty()) return Refuse("there is no stream to join", error);
  joined->assign(streams[0].begin(), streams[0].begin() + kIvfHeader);
  (*joined)[6] = kIvfHeader;
  (*joined)[7] = 0;
  int64_t total = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    const IvfChunk& chunk = chunks[c];
    if (chunk.encoder < 0 || static_cast<size_t>(chunk.encoder) >= readers.size())
      return Refuse("chunk " + std::to_string(c) + " names no stream", error);
    StreamReader& r = readers[static_cast<size_t>(chunk.encoder)];
    // The chunk's frames lie from its own start to the next one's of its encoder.
    int64_t localEnd = INT64_MAX;
    for (size_t n = c + 1; n < chunks.size(); ++n)
      if (chunks[n].encoder == chunk.encoder) {
        localEnd = chunks[n].localStart;
        break;
      }
    for (int64_t p = 0; p < chunk.pictures; ++p) {
      const std::string frame = "frame " + std::to_string(p) + " of chunk " + std::to_string(c);
      if (r.ivf.size() - r.at < kIvfFrameHeader)
        return Refuse(frame + " is missing: encoder " + std::to_string(chunk.encoder) + "'s stream ends", error);
      const size_t size = Le(r.ivf, r.at, 4);
      const auto local = static_cast<int64_t>(Le(r.ivf, r.at + 4, 8));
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
      const size_t out = joined->size();
      joined->resize(out + kIvfFrameHeader);
      PutLe(size, 4, joined->data() + out);
      PutLe(static_cast<uint64_t>(chunk.start + (local - chunk.localStart)), 8, joined->data() + out + 4);
      joined->insert(joined->end(), data.begin(), data.end());
      r.at += kIvfFrameHeader + size;
      ++total;
    }
  }
  for (size_t s = 0; s < readers.size(); ++s)
    if (readers[s].at != readers[s].ivf.size())
      return Refuse("encoder " + std::to_string(s) + "'s stream holds more frames than its chunks", error);
  PutLe(static_cast<uint64_t>(std::min<int64_t>(total, UINT32_MAX)), 4, joined->data() + 24);
  return true;
}
