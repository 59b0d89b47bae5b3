// Big lettering the way the scene painted it: a gradient fill, bevelled edges
// lit from the top left, a dark outline and a drop shadow.
#pragma once

#include <functional>

#include "tools/canvas.h"
#include "tools/lettering.h"

struct LetterStyle {
  // Colour of a letter pixel, from its place inside the mask.
  std::function<int(int maskX, int maskY)> fill;
  // Edges within bevel pixels of the outside take these colours (-1: no edge).
  int bevel = 0;
  int lightTop = -1, lightLeft = -1, darkBottom = -1, darkRight = -1;
  int outline = -1;
  int outlineWidth = 0;
  // The shadow takes the colour under it through this map; none when empty.
  std::function<int(int under)> shadow;
  int shadowDx = 0, shadowDy = 0;
};

// The edges of bevelled letters: `width` pixels in from the outside, each
// side its own colour (-1: that side has none).
struct LetterBevel {
  int width = 0;
  int lightTop = -1, lightLeft = -1, darkBottom = -1, darkRight = -1;
};

// An outline of one colour around the letters, `width` pixels wide.
struct LetterOutline {
  int colour = -1;
  int width = 0;
};

// A shadow of one colour, `offset` pixels down and to the right.
struct DropShadow {
  int colour = -1;
  int offset = 0;
};

// Letters filled by `fill`, bevelled, outlined and shadowed: the titles' look.
LetterStyle BevelledLetters(std::function<int(int maskX, int maskY)> fill, const LetterBevel& bevel,
                            const LetterOutline& outline, const DropShadow& shadow);

// Throws std::logic_error when the letters themselves would leave the canvas:
// a cut-off word is a mistake in the picture, never a wanted effect.
void PaintLetters(Canvas& canvas, const TextMask& mask, int left, int top, const LetterStyle& style);

int CentredLeft(const TextMask& mask);

// A one-colour, unshaded line of small text with a one-pixel shadow
// (none when shadowColour is -1).
LetterStyle PlainLetters(std::function<int(int maskX, int maskY)> fill, int shadowColour);
