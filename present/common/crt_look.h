// The picture as a CRT showed it. A VGA monitor drew mode 13h at 400 lines,
// each pixel row twice, so at any size the eye sees one bright scanline per
// source row with a darker gap between; the text mode's 400 rows are one
// line each. The beam of one line is brightest at its middle and dimmest at
// the border of two rows (kCrtGap of the middle). A brighter beam spreads
// wider (its bloom), so the gap fills in with brightness: where a channel
// is bright its lines draw together, and full white stays flat white. The
// mean colour of an area is kept exactly, so the look darkens nothing. At
// four or more screen pixels per source column a faint aperture grille
// (one red, green and blue stripe per three screen columns) is laid over.
//
// Per channel c (0..1) of a pixel in the sharp enlarged picture:
//   out = c + H(c) * U
// U is the line's lift at this screen row (and grille column), of mean 0;
// H(c) = min(c, (1 - c) / Umax), with Umax the largest lift, keeps out in
// 0..1, which is the bloom. The same split drawn by a graphics processor
// with plain blending: out = Base(c) + Beam(c) * W, where
//   Base = c - H(c), Beam = H(c) * (1 + Umax), W = (1 + U) / (1 + Umax).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "present/common/pixel_rows.h"

// The beam at the border of two rows, of its brightness at their middle:
// tuned by eye on the tunnel and the credits at 1280x960, where 0.35 shows
// plain lines without a striped, darkened picture.
constexpr double kCrtGap = 0.35;
// The grille's depth: a stripe's own colour lifted by twice this, the other
// two dimmed by it. Just visible close up, not as colour fringes.
constexpr double kCrtGrille = 0.08;
// Screen pixels per source column from which the grille is drawn.
constexpr int kCrtGrilleFrom = 4;

// The pattern of one picture size: `width` x `height` screen pixels showing
// `columns` x `rows` source pixels.
struct CrtPattern {
  int width = 0, height = 0, columns = 0, rows = 0;
  std::vector<double> lift;  // per screen row: the line's lift u; over whole source rows its mean is 0
  bool grille = false;
  double maxLift = 0;  // Umax: the largest lift of any channel anywhere
  // H(c) for c = 0..255, in channel units.
  std::array<double, 256> headroom{};

  // The lift of channel `channel` (0 red, 1 green, 2 blue) at screen
  // column x of row y: U above.
  double Lift(int x, int y, int channel) const;
  // The split for plain blending, in channel units (0..255): Base(c) +
  // Beam(c) * Weight(x, y, channel) is c + H(c) * Lift(x, y, channel).
  double Base(int c) const { return c - headroom[c]; }
  double Beam(int c) const { return headroom[c] * (1 + maxLift); }
  double Weight(int x, int y, int channel) const { return (1 + Lift(x, y, channel)) / (1 + maxLift); }
};
CrtPattern MakeCrtPattern(int width, int height, int columns, int rows);

// The CRT look drawn into a sharp enlarged picture of 0xAARRGGBB pixels,
// in place: `picture` shows `columns` x `rows` source pixels.
class CrtFilter {
 public:
  void Apply(const PixelRows& picture, int columns, int rows);
  const CrtPattern& Pattern() const { return pattern_; }

 private:
  // A channel's lift in 16-bit lanes, so a whole row goes through in
  // vector steps: out = c +- min(c * near, (255 - c) * far) / 256, the sign
  // that of the lift, near = 256 |U| and far = 256 |U| / Umax (both up to
  // 256, so every product fits 16 bits).
  struct Lane {
    uint16_t near = 0, far = 0, negative = 0;  // negative: 0 or 0xFFFF
  };
  Lane LaneFor(double lift) const;
  void Prepare(int width, int height, int columns, int rows);

  CrtPattern pattern_;
  std::vector<Lane> rowLanes_;                 // per screen row, without the grille
  std::vector<std::array<Lane, 12>> stripes_;  // with it: per row, the bytes of three pixels
};
