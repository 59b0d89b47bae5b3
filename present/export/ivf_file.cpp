/*
 * Little-endian numbers, and the check and rebuilding of the file header on top of them.
 */
#include "present/export/ivf_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The caller checks that the bytes are there. Reading from the last byte down makes the first the
// lowest: 34 12 gives 0x1234.
uint64_t IvfNumber(std::span<const uint8_t> bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

void PutIvfNumber(uint64_t value, int count, std::vector<uint8_t>* out) {
  for (int i = 0; i < count; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length check comes first because the later ones read fixed offsets. The size returned is the
// header's own, which may exceed 32.
std::optional<size_t> IvfFramesStart(std::span<const uint8_t> ivf, const std::string& name, std::string* why) {
  if (ivf.size() < kIvfHeader) {
    *why = name + "'s IVF header is cut short";
  } else if (std::memcmp(ivf.data(), "DKIF", 4) != 0) {
    *why = name + " is not IVF";
  } else if (const size_t size = IvfNumber(ivf, 6, 2); size < kIvfHeader || size > ivf.size()) {
    *why = name + "'s IVF header is damaged";
  } else if (std::memcmp(ivf.data() + 8, "VP90", 4) != 0) {
    *why = name + " is not VP9";
  } else {
    return size;
  }
  return std::nullopt;
}

void PutIvfHeader(std::span<const uint8_t> ivf, uint64_t frames, std::vector<uint8_t>* out) {
  out->assign(ivf.begin(), ivf.begin() + 24);
  (*out)[6] = kIvfHeader;
  (*out)[7] = 0;
  // The field has four bytes: a larger count stays at the maximum instead of wrapping.
  PutIvfNumber(std::min<uint64_t>(frames, UINT32_MAX), 4, out);
  PutIvfNumber(0, 4, out);
}
