#include "present/common/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// The beam's brightness across one source row, p = 0..1 from its top
// border: kCrtGap at the borders, 1 at the middle, a raised cosine between,
// as the spot of a beam is round. Its mean over the row:
constexpr double kMeanBeam = (1 + kCrtGap) / 2;

// The beam's brightness summed from the picture's top to p rows down.
double BeamUpTo(double p) {
  const double whole = std::floor(p), part = p - whole;
  const double inRow = kCrtGap * part +
                       (1 - kCrtGap) * (part / 2 - std::sin(2 * std::numbers::pi * part) / (4 * std::numbers::pi));
  return whole * kMeanBeam + inRow;
}

// Below three screen rows per source row the lines would beat with the
// screen's own rows: they fade out from three down to two.
double LineStrength(double rowsPerRow) { return std::clamp(rowsPerRow - 2.0, 0.0, 1.0); }

}  // namespace

double CrtPattern::Lift(int x, int y, int channel) const {
  const double u = lift[static_cast<size_t>(y)];
  if (!grille) return u;
  const double stripe = x % 3 == channel ? 2 * kCrtGrille : -kCrtGrille;
  return (1 + u) * (1 + stripe) - 1;
}

CrtPattern MakeCrtPattern(int width, int height, int columns, int rows) {
  CrtPattern p;
  p.width = width;
  p.height = height;
  p.columns = columns;
  p.rows = rows;
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return p;
  const double rowsPerRow = static_cast<double>(height) / rows;
  const double strength = LineStrength(rowsPerRow);
  p.lift.resize(static_cast<size_t>(height));
  double highest = 0;
  for (int y = 0; y < height; ++y) {
    // Screen row y covers source rows [y, y + 1) / rowsPerRow: its mean beam there.
    const double top = y / rowsPerRow, bottom = (y + 1) / rowsPerRow;
    const double mean = (BeamUpTo(bottom) - BeamUpTo(top)) / (bottom - top);
    p.lift[static_cast<size_t>(y)] = strength * (mean / kMeanBeam - 1);
    highest = std::max(highest, p.lift[static_cast<size_t>(y)]);
  }
  p.grille = width / columns >= kCrtGrilleFrom;
  p.maxLift = p.grille ? (1 + highest) * (1 + 2 * kCrtGrille) - 1 : highest;
  for (int c = 0; c < 256; ++c) p.headroom[c] = p.maxLift > 0 ? std::min<double>(c, (255 - c) / p.maxLift) : 0;
  return p;
}

CrtFilter::Lane CrtFilter::LaneFor(double lift) const {
  const double size = std::abs(lift);
  Lane lane;
  lane.near = static_cast<uint16_t>(std::lround(256 * size));
  lane.far = static_cast<uint16_t>(
      std::lround(std::min(256.0, pattern_.maxLift > 0 ? 256 * size / pattern_.maxLift : 0)));
  lane.negative = lift < 0 ? 0xFFFF : 0;
  return lane;
}

void CrtFilter::Prepare(int width, int height, int columns, int rows) {
  if (pattern_.width == width && pattern_.height == height && pattern_.columns == columns && pattern_.rows == rows)
    return;
  pattern_ = MakeCrtPattern(width, height, columns, rows);
  rowLanes_.assign(static_cast<size_t>(height), {});
  stripes_.assign(pattern_.grille ? static_cast<size_t>(height) : 0, {});
  for (int y = 0; y < height; ++y) {
    rowLanes_[y] = LaneFor(pattern_.Lift(0, y, 0));
    if (!pattern_.grille) continue;
    // Bytes of a 0xAARRGGBB pixel in memory: blue, green, red, alpha (which
    // a lane leaves at 255 whatever its lift).
    for (int pixel = 0; pixel < 3; ++pixel)
      for (int channel = 0; channel < 3; ++channel)
        stripes_[y][4 * pixel + 2 - channel] = LaneFor(pattern_.Lift(pixel, y, channel));
  }
}

namespace {
// One byte through its lane.
inline uint8_t Lifted(uint16_t c, uint16_t near, uint16_t far, uint16_t negative) {
  const uint16_t fromBlack = static_cast<uint16_t>((c * near + 128) >> 8);
  const uint16_t toWhite = static_cast<uint16_t>(((255 - c) * far + 128) >> 8);
  const uint16_t t = std::min(fromBlack, toWhite);
  return static_cast<uint8_t>(c + ((t ^ negative) - negative));
}

// Eight bytes at once, the same in vector lanes (GCC's and Clang's vector
// types, so it builds for any target).
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Lanes8 = uint16_t __attribute__((vector_size(16)));

inline void LiftEight(uint8_t* bytes, Lanes8 near, Lanes8 far, Lanes8 negative) {
  Bytes8 in;
  std::memcpy(&in, bytes, sizeof in);
  const Lanes8 c = __builtin_convertvector(in, Lanes8);
  const Lanes8 fromBlack = (c * near + 128) >> 8;
  const Lanes8 toWhite = ((255 - c) * far + 128) >> 8;
  const Lanes8 t = fromBlack < toWhite ? fromBlack : toWhite;
  const Bytes8 out = __builtin_convertvector(c + ((t ^ negative) - negative), Bytes8);
  std::memcpy(bytes, &out, sizeof out);
}

Lanes8 Splat(uint16_t v) { return Lanes8{v, v, v, v, v, v, v, v}; }

Lanes8 LanesAt(const uint16_t* values) {
  Lanes8 lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}
}  // namespace

void CrtFilter::Apply(const PixelRows& picture, int columns, int rows) {
  const int width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return;
  Prepare(width, height, columns, rows);
  const size_t bytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(picture.pixels + static_cast<size_t>(y) * picture.pitch);
    size_t i = 0;
    if (!pattern_.grille) {
      const Lane lane = rowLanes_[y];
      const Lanes8 near = Splat(lane.near), far = Splat(lane.far), negative = Splat(lane.negative);
      for (; i + 8 <= bytes; i += 8) LiftEight(row + i, near, far, negative);
      for (; i < bytes; ++i) row[i] = Lifted(row[i], lane.near, lane.far, lane.negative);
      continue;
    }
    // The three pixels' lanes twice over: 24 bytes, three vector steps.
    uint16_t near[24], far[24], negative[24];
    for (size_t k = 0; k < 24; ++k) {
      const Lane& lane = stripes_[y][k % 12];
      near[k] = lane.near;
      far[k] = lane.far;
      negative[k] = lane.negative;
    }
    const Lanes8 near0 = LanesAt(near), near1 = LanesAt(near + 8), near2 = LanesAt(near + 16);
    const Lanes8 far0 = LanesAt(far), far1 = LanesAt(far + 8), far2 = LanesAt(far + 16);
    const Lanes8 neg0 = LanesAt(negative), neg1 = LanesAt(negative + 8), neg2 = LanesAt(negative + 16);
    for (; i + 24 <= bytes; i += 24) {
      LiftEight(row + i, near0, far0, neg0);
      LiftEight(row + i + 8, near1, far1, neg1);
      LiftEight(row + i + 16, near2, far2, neg2);
    }
    for (size_t k = 0; i < bytes; ++i, ++k) row[i] = Lifted(row[i], near[k], far[k], negative[k]);
  }
}
