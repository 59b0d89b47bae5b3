// IVF, the file the VP9 encoder writes and the splice and the join read: a
// 32-byte header (its size at byte 6, the codec at 8, the frame count at
// 24), then each frame behind 12 bytes of its size and time, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr size_t kIvfHeader = 32, kIvfFrameHeader = 12;

// `count` bytes from `at`, least significant first.
uint64_t IvfNumber(std::span<const uint8_t> bytes, size_t at, int count);
void PutIvfNumber(uint64_t value, int count, std::vector<uint8_t>* out);

// Where the frames of a VP9 stream in IVF begin; nullopt if it is none
// (*why names `name`'s fault: its header cut short or damaged, not IVF, not VP9).
std::optional<size_t> IvfFramesStart(std::span<const uint8_t> ivf, const std::string& name, std::string* why);
// A stream's header as it came, its length the usual one and its frame
// count `frames`, into *out.
void PutIvfHeader(std::span<const uint8_t> ivf, uint64_t frames, std::vector<uint8_t>* out);
