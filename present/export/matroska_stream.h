// Raw frames with their times, as the few Matroska elements ffmpeg needs to
// read them from a pipe: a recording then sends a frame only when the
// picture changes, and each frame keeps its exact place in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The stream's start: one video track of uncompressed planar 4:2:0 frames
// (4:4:4 with `fullChroma`), times counted in microseconds. The segment and
// its clusters have no size written, as a live stream's.
std::vector<uint8_t> MatroskaStreamHeader(int width, int height, bool fullChroma = false);

// What goes before a frame of `frameBytes` bytes shown from `microseconds`
// on: a cluster of its own and the header of the block that holds it. With
// a duration (microseconds, 0 or more) the block says how long it lasts,
// which ffmpeg needs to fill a constant rate exactly; without one it lasts
// until the next.
std::vector<uint8_t> MatroskaFrameHeader(int64_t microseconds, size_t frameBytes, int64_t durationMicros = -1);
