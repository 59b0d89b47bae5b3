/*
 * Text becomes a bitmap in stages: each character's pattern is looked up, the patterns are set
 * side by side on a grid of font units, and each unit is enlarged into a block of pixels. If the
 * blocks are big enough, a last pass trims or fills their corners, judging by the grid and not by
 * the pixels. Layout measures the text first and fills the grid second, so both walks must agree
 * on widths and gaps. Growing is a separate step that takes a finished mask and returns a larger
 * one.
 */
#include "tools/lettering.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// '#' is ink. Rows 0..6 stand on the baseline, rows 7 and 8 are for the tails
// of g, j, p, q, y and the comma; rows left out are blank.
struct Glyph {
  char code;
  // Rows left out of an initialiser are null pointers, so code that reads them has to test for
  // null first.
  const char* rows[kFontRows];
};

// clang-format off
constexpr Glyph kGlyphs[] = {
  {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
  {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
  {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
  {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
  {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
  {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
  {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
  {'J', {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."}},
  {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
  {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
  {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
  {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
  {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
  {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
  {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
  {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
  {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
  {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
  {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
  {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
  {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},

  {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
  {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
  {'c', {".....", ".....", ".###.", "#....", "#....", "#....", ".###."}},
  {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
  {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
  {'f', {"..##", ".#..", ".#..", "###.", ".#..", ".#..", ".#.."}},
  {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
  {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
  {'i', {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"}},
  {'j', {"..#", "...", ".##", "..#", "..#", "..#", "..#", "#.#", ".#."}},
  {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
  {'l', {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
  {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
  {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
  {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
  {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
  {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
  {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
  {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
  {'t', {".#..", ".#..", "###.", ".#..", ".#..", ".#.#", "..#."}},
  {'u', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####"}},
  {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
  {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
  {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
  {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},

  {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
  {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
  {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
  {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
  {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
  {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
  {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
  {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
  {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
  {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},

  {'!', {"#", "#", "#", "#", "#", ".", "#"}},
  {'\'', {"#", "#"}},
  {',', {"..", "..", "..", "..", "..", ".#", ".#", "#."}},
  {'.', {".", ".", ".", ".", ".", ".", "#"}},
  {'-', {"...", "...", "...", "###"}},
  {':', {".", ".", "#", ".", ".", ".", "#"}},
  {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
  {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
  {'(', {".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
  {')', {"#.", ".#", ".#", ".#", ".#", ".#", "#."}},
  {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
  {'=', {"....", "....", "####", "....", "####"}},
  {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#"}},
};
// clang-format on

constexpr int kSpaceUnits = 3;

// The search is by exact character, so capitals and small letters are separate entries. Space has
// no entry and would throw, which is why callers deal with it before coming here. The reference
// points into the constant table and stays valid.
const Glyph& FindGlyph(char code) {
  for (const Glyph& glyph : kGlyphs)
    if (glyph.code == code) return glyph;
  throw std::invalid_argument(std::string("no letter drawn for '") + code + "'");
}

// The widest row sets the width, which makes the lettering proportional: '!' takes 1 unit, 'I'
// takes 3 and 'M' takes 5.
int GlyphUnits(const Glyph& glyph) {
  int width = 0;
  for (const char* row : glyph.rows)
    if (row != nullptr) width = std::max(width, static_cast<int>(std::char_traits<char>::length(row)));
  return width;
}

bool GlyphInk(const Glyph& glyph, int column, int row) {
  const char* line = glyph.rows[row];
  if (line == nullptr) return false;
  const int length = static_cast<int>(std::char_traits<char>::length(line));
  // The length test has to come first, as it keeps a column beyond a short row from being read
  // past the end of its string.
  return column < length && line[column] == '#';
}

int TextUnits(std::string_view text) {
  int units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    units += text[i] == ' ' ? kSpaceUnits : GlyphUnits(FindGlyph(text[i]));
    // No gap follows the last character. "A b" measures 5 + 1 for the A, 3 + 1 for the space and 5
    // for the b, 15 units in all; empty text measures 0.
    if (i + 1 < text.size()) units += 1;  // the gap between letters
  }
  return units;
}

// The text on the font grid, one cell per unit.
struct UnitGrid {
  int width = 0;
  std::vector<unsigned char> cells;
  // Cells outside the grid read as blank. The corner pass relies on this when it looks one cell
  // beyond each border.
  bool At(int u, int v) const { return u >= 0 && u < width && v >= 0 && v < kFontRows && cells[v * width + u] != 0; }
};

UnitGrid LayOutText(std::string_view text) {
  UnitGrid grid;
  grid.width = TextUnits(text);
  grid.cells.assign(static_cast<size_t>(grid.width) * kFontRows, 0);
  int left = 0;
  for (char code : text) {
    if (code == ' ') {
      // This advance must match TextUnits, space plus gap, or later letters would be written into
      // the wrong columns, possibly past the end of a row.
      left += kSpaceUnits + 1;
      continue;
    }
    const Glyph& glyph = FindGlyph(code);
    const int units = GlyphUnits(glyph);
    for (int v = 0; v < kFontRows; ++v)
      for (int u = 0; u < units; ++u)
        if (GlyphInk(glyph, u, v)) grid.cells[v * grid.width + left + u] = 1;
    // After the last letter this steps one unit past the width, but nothing is written there.
    left += units + 1;
  }
  return grid;
}

void SetMask(TextMask& mask, int x, int y, bool ink) {
  if (x >= 0 && x < mask.width && y >= 0 && y < mask.height) mask.bits[y * mask.width + x] = ink;
}

// A grid point where four cells meet, and which of the four is meant: the
// one lying towards (stepX, stepY).
struct CellCorner {
  // In pixels, with (x, y) being the first pixel to the lower right of the point. The cells to the
  // left and above therefore begin at x - 1 and y - 1.
  int x, y;
  int stepX, stepY;
};

// Pixels of that cell closer than reach to the corner along the two axes together.
void ShapeCorner(TextMask& mask, const CellCorner& corner, int reach, bool ink) {
  // The pixels form a right triangle with its square corner on the grid point: a reach of 1 sets
  // one pixel, 2 sets three and 4 sets ten.
  for (int dy = 0; dy < reach; ++dy)
    for (int dx = 0; dx + dy < reach; ++dx) {
      const int x = corner.stepX > 0 ? corner.x + dx : corner.x - 1 - dx;
      const int y = corner.stepY > 0 ? corner.y + dy : corner.y - 1 - dy;
      SetMask(mask, x, y, ink);
    }
}

}  // namespace

bool MaskAt(const TextMask& mask, int x, int y) {
  return x >= 0 && x < mask.width && y >= 0 && y < mask.height && mask.bits[y * mask.width + x] != 0;
}

int TextWidth(std::string_view text, int scaleX) { return TextUnits(text) * scaleX; }

// Both scales must be positive. The mask is first filled with plain blocks, each pixel taking the
// unit it falls in, and the corners are reworked afterwards on top of that.
TextMask MakeTextMask(std::string_view text, int scaleX, int scaleY) {
  const UnitGrid grid = LayOutText(text);
  TextMask mask;
  mask.width = grid.width * scaleX;
  mask.height = kFontRows * scaleY;
  mask.bits.assign(static_cast<size_t>(mask.width) * mask.height, 0);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) mask.bits[y * mask.width + x] = grid.At(x / scaleX, y / scaleY);

  // Half the shorter side is the most a cut may take, so that the cuts at both ends of an edge can
  // meet but not overlap. Blocks of 4 by 7 give a reach of 2, and blocks of 8 by 9 give 4.
  const int reach = std::min(scaleX, scaleY) / 2;
  // With a shorter side of 2 or 3 the reach is 1, and the blocks stay square.
  if (reach < 2) return mask;
  // Every grid point where four cells meet: a lone cell gets its corner cut,
  // two cells touching only at the point get a bridge so diagonal strokes
  // stay whole, and an inside corner gets a small fillet.
  for (int j = 0; j <= kFontRows; ++j)
    for (int i = 0; i <= grid.width; ++i) {
      // The four cells are read from the grid, which this pass never changes, so shaping one point
      // can't affect the decision at the next. Points on the outer border are visited too, because
      // letters touching the edge need their corners cut there.
      const bool tl = grid.At(i - 1, j - 1), tr = grid.At(i, j - 1);
      const bool bl = grid.At(i - 1, j), br = grid.At(i, j);
      const int count = tl + tr + bl + br;
      const int x = i * scaleX, y = j * scaleY;
      // One inked cell means an outside corner, so its tip is cleared.
      if (count == 1) {
        if (tl) ShapeCorner(mask, {x, y, -1, -1}, reach, false);
        if (tr) ShapeCorner(mask, {x, y, +1, -1}, reach, false);
        if (bl) ShapeCorner(mask, {x, y, -1, +1}, reach, false);
        if (br) ShapeCorner(mask, {x, y, +1, +1}, reach, false);
      } else if (count == 2 && tl == br) {
        // With two cells inked and tl equal to br, the pair must be diagonal. Two cells side by
        // side or stacked fail that test and keep their straight edge. The stroke of 'N' is a
        // diagonal case: column 1 of its third row meets column 2 of the fourth only at a point,
        // and ink goes into both empty cells to join them.
        const bool fillTopRight = tl;  // the empty pair is tr and bl, or tl and br
        if (fillTopRight) {
          ShapeCorner(mask, {x, y, +1, -1}, reach, true);
          ShapeCorner(mask, {x, y, -1, +1}, reach, true);
        } else {
          ShapeCorner(mask, {x, y, -1, -1}, reach, true);
          ShapeCorner(mask, {x, y, +1, +1}, reach, true);
        }
      } else if (count == 3) {
        // Fillets have half the reach of a cut, to leave narrow openings visible: 1 pixel for a
        // reach of 2, three pixels for a reach of 4.
        const int fillet = reach / 2;
        if (!tl) ShapeCorner(mask, {x, y, -1, -1}, fillet, true);
        if (!tr) ShapeCorner(mask, {x, y, +1, -1}, fillet, true);
        if (!bl) ShapeCorner(mask, {x, y, -1, +1}, fillet, true);
        if (!br) ShapeCorner(mask, {x, y, +1, +1}, fillet, true);
      }
    }
  return mask;
}

TextMask GrowMask(const TextMask& mask, int radius) {
  TextMask grown;
  grown.width = mask.width + 2 * radius;
  grown.height = mask.height + 2 * radius;
  grown.bits.assign(static_cast<size_t>(grown.width) * grown.height, 0);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      if (!MaskAt(mask, x, y)) continue;
      // The brush runs from 0 to 2 * radius instead of -radius to radius because the new mask
      // starts radius pixels further up and left. A source pixel's own place is now (x + radius, y
      // + radius), and the brush around it always fits, so no bounds test is needed. A caller that
      // wants the letters to stay put must draw the result radius pixels higher and further left.
      for (int dy = 0; dy <= 2 * radius; ++dy)
        for (int dx = 0; dx <= 2 * radius; ++dx) grown.bits[(y + dy) * grown.width + x + dx] = 1;
    }
  return grown;
}
