// A VP9 video encoded by several encoders side by side: the changed
// pictures are dealt out to them in chunks, each beginning with a key
// frame, so that each chunk decodes without the ones before it. Each
// encoder's IVF stream holds its own chunks one after another, far apart in
// its time (a chunk's key frame is forced by the gap before it); the
// joined stream has every chunk in the show's order, each frame back at its
// own time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct IvfChunk {
  int encoder = 0;         // whose stream holds it
  int64_t pictures = 0;    // its frames
  int64_t localStart = 0;  // its first frame's time in that stream
  int64_t start = 0;       // and in the joined one (both in the time base's ticks)
};

// The chunks, in order, from `streams` (one an encoder, each a whole IVF
// file) into one IVF stream: its header the first stream's with the frame
// count of all. False if a stream does not hold its chunks as said (a
// frame outside its chunk's time, a chunk that does not begin with a key
// frame, frames left over or missing, a stream cut short, not VP9 in IVF,
// or of another size); *error says which.
bool JoinIvfChunks(const std::vector<std::span<const uint8_t>>& streams, const std::vector<IvfChunk>& chunks,
                   std::vector<uint8_t>* joined, std::string* error);
