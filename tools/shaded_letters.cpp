/*
 * Paints a text mask onto the canvas in layers: the shadow, then the outline, then the letters,
 * each covering part of what lies below. A LetterStyle carries the colours and colour functions
 * for this, filled in by one of the two builders at the end or by the caller. Letter pixels near
 * an edge take a bevel colour, the others the fill.
 */
#include "tools/shaded_letters.h"

#include <utility>

#include <stdexcept>

namespace {

// A side of the letters' bevel: its colour in the style, and the way out.
struct BevelSide {
  int LetterStyle::*colour;
  int stepX, stepY;
};
// In this order: a pixel near two sides takes the first one's colour.
constexpr BevelSide kBevelSides[] = {{&LetterStyle::lightTop, 0, -1},
                                     {&LetterStyle::lightLeft, -1, 0},
                                     {&LetterStyle::darkBottom, 0, +1},
                                     {&LetterStyle::darkRight, +1, 0}};

// With a reach of 2, a pixel in the second row of a stroke finds the first row at k = 1 and the
// outside at k = 2, so it still belongs to the top edge.
bool OutsideWithin(const TextMask& mask, int x, int y, const BevelSide& side, int reach) {
  for (int k = 1; k <= reach; ++k)
    if (!MaskAt(mask, x + k * side.stepX, y + k * side.stepY)) return true;
  return false;
}

int EdgeColour(const TextMask& mask, int x, int y, const LetterStyle& style) {
  if (style.bevel <= 0) return -1;
  for (const BevelSide& side : kBevelSides) {
    const int colour = style.*side.colour;
    // A side without a colour is passed over, so a later side can still claim the pixel.
    if (colour >= 0 && OutsideWithin(mask, x, y, side, style.bevel)) return colour;
  }
  return -1;
}

}  // namespace

int CentredLeft(const TextMask& mask) { return (kCanvasWidth - mask.width) / 2; }

void PaintLetters(Canvas& canvas, const TextMask& mask, int left, int top, const LetterStyle& style) {
  if (left < 0 || top < 0 || left + mask.width > kCanvasWidth || top + mask.height > kCanvasHeight)
    throw std::logic_error("lettering runs off the picture");

  const int grow = style.outline >= 0 ? style.outlineWidth : 0;
  const TextMask outer = grow > 0 ? GrowMask(mask, grow) : mask;
  if (style.shadow) {
    for (int y = 0; y < outer.height; ++y)
      for (int x = 0; x < outer.width; ++x) {
        if (!MaskAt(outer, x, y)) continue;
        // The grown mask starts grow pixels up and left of the letters, so that much is taken off.
        // Each canvas pixel is met at most once, so a map that darkens what is under it darkens it
        // only once.
        const int cx = left - grow + x + style.shadowDx, cy = top - grow + y + style.shadowDy;
        if (InsideCanvas(cx, cy)) PlotPixel(canvas, cx, cy, style.shadow(PixelAt(canvas, cx, cy)));
      }
  }
  if (grow > 0) {
    // The whole grown shape is filled; the letters painted over it next leave just the rim
    // showing.
    for (int y = 0; y < outer.height; ++y)
      for (int x = 0; x < outer.width; ++x)
        if (MaskAt(outer, x, y)) PlotPixel(canvas, left - grow + x, top - grow + y, style.outline);
  }
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      if (!MaskAt(mask, x, y)) continue;
      const int edge = EdgeColour(mask, x, y, style);
      PlotPixel(canvas, left + x, top + y, edge >= 0 ? edge : style.fill(x, y));
    }
}

LetterStyle BevelledLetters(std::function<int(int maskX, int maskY)> fill, const LetterBevel& bevel,
                            const LetterOutline& outline, const DropShadow& shadow) {
  LetterStyle style;
  style.fill = std::move(fill);
  style.bevel = bevel.width;
  style.lightTop = bevel.lightTop;
  style.lightLeft = bevel.lightLeft;
  style.darkBottom = bevel.darkBottom;
  style.darkRight = bevel.darkRight;
  style.outline = outline.colour;
  style.outlineWidth = outline.width;
  // The colour is captured by value because the style outlives the shadow argument, which may be a
  // temporary.
  style.shadow = [colour = shadow.colour](int) { return colour; };
  style.shadowDx = shadow.offset;
  style.shadowDy = shadow.offset;
  return style;
}

LetterStyle PlainLetters(std::function<int(int maskX, int maskY)> fill, int shadowColour) {
  LetterStyle style;
  style.fill = std::move(fill);
  if (shadowColour >= 0) {
    style.shadow = [shadowColour](int) { return shadowColour; };
    style.shadowDx = 1;
    style.shadowDy = 1;
  }
  return style;
}
