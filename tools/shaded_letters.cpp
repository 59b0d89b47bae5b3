#include "tools/shaded_letters.h"

#include <utility>

#include <stdexcept>

namespace {

bool OutsideWithin(const TextMask& mask, int x, int y, int stepX, int stepY, int reach) {
  for (int k = 1; k <= reach; ++k)
    if (!MaskAt(mask, x + k * stepX, y + k * stepY)) return true;
  return false;
}

int EdgeColour(const TextMask& mask, int x, int y, const LetterStyle& style) {
  if (style.bevel <= 0) return -1;
  if (style.lightTop >= 0 && OutsideWithin(mask, x, y, 0, -1, style.bevel)) return style.lightTop;
  if (style.lightLeft >= 0 && OutsideWithin(mask, x, y, -1, 0, style.bevel)) return style.lightLeft;
  if (style.darkBottom >= 0 && OutsideWithin(mask, x, y, 0, +1, style.bevel)) return style.darkBottom;
  if (style.darkRight >= 0 && OutsideWithin(mask, x, y, +1, 0, style.bevel)) return style.darkRight;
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
        const int cx = left - grow + x + style.shadowDx, cy = top - grow + y + style.shadowDy;
        if (InsideCanvas(cx, cy)) PlotPixel(canvas, cx, cy, style.shadow(PixelAt(canvas, cx, cy)));
      }
  }
  if (grow > 0) {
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

LetterStyle BevelledLetters(std::function<int(int maskX, int maskY)> fill, const LetterBevel& bevel, int outline,
                            int outlineWidth, int shadowColour, int shadowOffset) {
  LetterStyle style;
  style.fill = std::move(fill);
  style.bevel = bevel.width;
  style.lightTop = bevel.lightTop;
  style.lightLeft = bevel.lightLeft;
  style.darkBottom = bevel.darkBottom;
  style.darkRight = bevel.darkRight;
  style.outline = outline;
  style.outlineWidth = outlineWidth;
  style.shadow = [shadowColour](int) { return shadowColour; };
  style.shadowDx = shadowOffset;
  style.shadowDy = shadowOffset;
  return style;
}

void PaintPlainText(Canvas& canvas, const TextMask& mask, int left, int top,
                    const std::function<int(int maskX, int maskY)>& fill, int shadowColour) {
  LetterStyle style;
  style.fill = fill;
  if (shadowColour >= 0) {
    style.shadow = [shadowColour](int) { return shadowColour; };
    style.shadowDx = 1;
    style.shadowDy = 1;
  }
  PaintLetters(canvas, mask, left, top, style);
}
