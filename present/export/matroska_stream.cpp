#include "present/export/matroska_stream.h"

#include <string>

namespace {
using Bytes = std::vector<uint8_t>;

// An element ID is written with its length marker, as it appears in files.
void Id(Bytes* out, uint32_t id) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((id >> shift) != 0) out->push_back(static_cast<uint8_t>(id >> shift));
}

// Sizes as 8-byte variable-length integers: long enough for any frame.
void Size(Bytes* out, uint64_t size) {
  out->push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(size >> shift));
}
// All value bits set: the size is unknown, the element runs until the next
// of its level.
void UnknownSize(Bytes* out) {
  out->push_back(0x01);
  out->insert(out->end(), 7, 0xFF);
}

void Element(Bytes* out, uint32_t id, const Bytes& payload) {
  Id(out, id);
  Size(out, payload.size());
  out->insert(out->end(), payload.begin(), payload.end());
}
void Unsigned(Bytes* out, uint32_t id, uint64_t value) {
  Bytes payload;
  for (int shift = 56; shift >= 0; shift -= 8)
    if ((value >> shift) != 0 || shift == 0 || !payload.empty())
      payload.push_back(static_cast<uint8_t>(value >> shift));
  Element(out, id, payload);
}
void Text(Bytes* out, uint32_t id, const std::string& text) { Element(out, id, Bytes(text.begin(), text.end())); }

constexpr uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kMaxIdLength = 0x42F2,
                   kMaxSizeLength = 0x42F3, kDocType = 0x4282, kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285;
constexpr uint32_t kSegment = 0x18538067, kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1, kMuxingApp = 0x4D80,
                   kWritingApp = 0x5741;
constexpr uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5, kTrackType = 0x83,
                   kCodecId = 0x86, kVideo = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA, kColourSpace = 0x2EB524;
constexpr uint32_t kCluster = 0x1F43B675, kTimestamp = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0, kBlock = 0xA1,
                   kBlockDuration = 0x9B;
}  // namespace

std::vector<uint8_t> MatroskaStreamHeader(int width, int height, bool fullChroma) {
  Bytes ebml, info, video, track, tracks, out;
  Unsigned(&ebml, kEbmlVersion, 1);
  Unsigned(&ebml, kEbmlReadVersion, 1);
  Unsigned(&ebml, kMaxIdLength, 4);
  Unsigned(&ebml, kMaxSizeLength, 8);
  Text(&ebml, kDocType, "matroska");
  Unsigned(&ebml, kDocTypeVersion, 4);
  Unsigned(&ebml, kDocTypeReadVersion, 2);
  Element(&out, kEbml, ebml);

  Id(&out, kSegment);
  UnknownSize(&out);
  Unsigned(&info, kTimestampScale, 1000);  // nanoseconds per tick: microseconds
  Text(&info, kMuxingApp, "tarnwick2d");
  Text(&info, kWritingApp, "tarnwick2d");
  Element(&out, kInfo, info);

  Unsigned(&video, kPixelWidth, static_cast<uint64_t>(width));
  Unsigned(&video, kPixelHeight, static_cast<uint64_t>(height));
  // Planar Y', then Cb, then Cr, at half size or at full size.
  Text(&video, kColourSpace, fullChroma ? "444P" : "I420");
  Unsigned(&track, kTrackNumber, 1);
  Unsigned(&track, kTrackUid, 1);
  Unsigned(&track, kTrackType, 1);  // video
  Text(&track, kCodecId, "V_UNCOMPRESSED");
  Element(&track, kVideo, video);
  Element(&tracks, kTrackEntry, track);
  Element(&out, kTracks, tracks);
  return out;
}

std::vector<uint8_t> MatroskaFrameHeader(int64_t microseconds, size_t frameBytes, int64_t durationMicros) {
  Bytes out;
  Id(&out, kCluster);
  UnknownSize(&out);
  Unsigned(&out, kTimestamp, static_cast<uint64_t>(microseconds));
  if (durationMicros < 0) {
    Id(&out, kSimpleBlock);
    // Track 1, time 0 from the cluster's, a key frame; the frame follows.
    Size(&out, frameBytes + 4);
    out.insert(out.end(), {0x81, 0x00, 0x00, 0x80});
    return out;
  }
  // The duration first, so that the frame still comes last; a block in a
  // group is a key frame when the group names no block it refers to.
  Bytes duration;
  Unsigned(&duration, kBlockDuration, static_cast<uint64_t>(durationMicros));
  const size_t blockHeader = 1 + 8 + 4;  // ID, size, track and time and flags
  Id(&out, kBlockGroup);
  Size(&out, duration.size() + blockHeader + frameBytes);
  out.insert(out.end(), duration.begin(), duration.end());
  Id(&out, kBlock);
  Size(&out, frameBytes + 4);
  out.insert(out.end(), {0x81, 0x00, 0x00, 0x00});
  return out;
}
