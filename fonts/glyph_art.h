// Fonts drawn in source as pictures: '#' a set pixel, '.' a clear one, top
// row first, turned into bit rows (bit 7 the leftmost pixel) at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

template <int Rows>
struct GlyphArt {
  int code;
  const char* rows[Rows];
};

template <int Rows>
using FontTable = std::array<std::array<uint8_t, Rows>, 256>;

// Each code drawn once, every row eight '#' or '.' characters.
template <int Rows, size_t N>
constexpr bool ArtIsWellFormed(const GlyphArt<Rows> (&art)[N]) {
  bool drawn[256] = {};
  for (const GlyphArt<Rows>& glyph : art) {
    if (glyph.code < 0 || glyph.code > 255 || drawn[glyph.code]) return false;
    drawn[glyph.code] = true;
    for (const char* row : glyph.rows) {
      for (int x = 0; x < 8; ++x)
        if (row[x] != '#' && row[x] != '.') return false;
      if (row[8] != '\0') return false;
    }
  }
  return true;
}

// Codes without a picture stay blank.
template <int Rows, size_t N>
constexpr FontTable<Rows> DrawFont(const GlyphArt<Rows> (&art)[N]) {
  FontTable<Rows> font{};
  for (const GlyphArt<Rows>& glyph : art)
    for (int y = 0; y < Rows; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) bits = static_cast<uint8_t>(bits << 1 | (glyph.rows[y][x] == '#'));
      font[glyph.code][y] = bits;
    }
  return font;
}
