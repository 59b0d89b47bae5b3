#include "present/common/crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_CRC_FOLDING 1
#endif

namespace {
// Eight tables, so eight bytes are folded in per step ("slicing by 8"):
// the trace checksums every frame, some 65 KB each.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

#ifdef TARNWICK_CRC_FOLDING
// Carry-less multiplication folds 64 bytes at a time into four 128-bit
// remainders, then those into one, and a Barrett reduction gives the 32-bit
// CRC: many times the speed of any table. The constants are x^n mod P(x)
// for the fold distances, bit-reflected like the CRC itself.
#define TARNWICK_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

TARNWICK_FOLDING_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x * x^n mod P for both halves, n chosen by k.
TARNWICK_FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

TARNWICK_FOLDING_TARGET uint32_t FoldBlocks(uint32_t c, const uint8_t* data, size_t size) {
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load(data + 16), x3 = Load(data + 32), x4 = Load(data + 48);
  data += 64;
  size -= 64;
  const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  for (; size >= 64; size -= 64, data += 64) {
    x1 = _mm_xor_si128(Fold(x1, by64), Load(data));
    x2 = _mm_xor_si128(Fold(x2, by64), Load(data + 16));
    x3 = _mm_xor_si128(Fold(x3, by64), Load(data + 32));
    x4 = _mm_xor_si128(Fold(x4, by64), Load(data + 48));
  }
  const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  x1 = _mm_xor_si128(Fold(x1, by16), x2);
  x1 = _mm_xor_si128(Fold(x1, by16), x3);
  x1 = _mm_xor_si128(Fold(x1, by16), x4);
  for (; size >= 16; size -= 16, data += 16) x1 = _mm_xor_si128(Fold(x1, by16), Load(data));

  // 128 bits to 64, appending the 32 zero bits a CRC implies.
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(by16, x1, 0x01), _mm_srli_si128(x1, 8));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x163cd6124), 0x00),
                     _mm_srli_si128(x1, 4));
  // Barrett reduction, 64 bits to 32.
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

bool CanFold() {
  static const bool can = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
  return can;
}
#endif
}  // namespace

uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t size) {
  uint32_t c = ~crc;
  for (; size >= 8; size -= 8, data += 8) {
    // Bytes are read one by one, so neither alignment nor byte order matters.
    const uint32_t low = c ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                              uint32_t{data[3]} << 24);
    c = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
        kTables[4][low >> 24] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^ kTables[0][data[7]];
  }
  for (; size > 0; --size, ++data) c = kTables[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef TARNWICK_CRC_FOLDING
  if (size >= 64 && CanFold()) {
    const size_t folded = size & ~size_t{15};
    const uint32_t c = FoldBlocks(~crc, data, folded);
    return Crc32Portable(~c, data + folded, size - folded);
  }
#endif
  return Crc32Portable(crc, data, size);
}
