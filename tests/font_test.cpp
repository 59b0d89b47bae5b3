#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/font_8x8.h"
#include "fonts/text_font.h"
#include "machine/vga/video_memory.h"
#include "present/common/text_screen_image.h"

namespace {

// The two fonts seen through one interface, so every shape rule runs on both.
struct FontView {
  const char* name;
  int rows;
  uint8_t (*row)(int code, int y);
};

const FontView kFonts[] = {
    {"8x8 graphics font", 8, [](int code, int y) { return Font8x8[code][y]; }},
    {"8x16 text font", 16, [](int code, int y) { return TextFont8x16[code][y]; }},
};

std::vector<uint8_t> GlyphRows(const FontView& font, int code) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < font.rows; ++y) rows.push_back(font.row(code, y));
  return rows;
}

bool GlyphIsBlank(const FontView& font, int code) {
  for (uint8_t bits : GlyphRows(font, code)) {
    if (bits != 0) return false;
  }
  return true;
}

bool Lit(const FontView& font, int code, int x, int y) { return (font.row(code, y) & (0x80 >> x)) != 0; }

// The firmware leaves these blank: the null, the space and the no-break space.
bool BlankCode(int code) { return code == 0 || code == ' ' || code == 255; }

TEST(FontShapes, EveryCodeButTheBlankOnesHasAPicture) {
  for (const FontView& font : kFonts) {
    for (int code = 0; code < 256; ++code)
      EXPECT_EQ(GlyphIsBlank(font, code), BlankCode(code)) << font.name << ", code " << code;
  }
}

TEST(FontShapes, NoTwoGlyphsAlike) {
  for (const FontView& font : kFonts) {
    for (int a = 0; a < 256; ++a) {
      if (BlankCode(a)) continue;
      for (int b = a + 1; b < 256; ++b) {
        EXPECT_TRUE(BlankCode(b) || GlyphRows(font, a) != GlyphRows(font, b))
            << font.name << ": codes " << a << " and " << b << " look the same";
      }
    }
  }
}

// The heavy firmware look: a vertical stroke is two pixels wide. A stem is a
// run of columns lit in most of the glyph's rows, which leaves out the bars
// and the serifs.
TEST(FontShapes, VerticalStemsAreTwoPixelsWide) {
  struct Case {
    char code;
    int stems;
  };
  const Case cases[] = {{'I', 1}, {'l', 1}, {'H', 2}, {'T', 1}};
  for (const FontView& font : kFonts) {
    for (const Case& c : cases) {
      int inkRows = 0;
      for (uint8_t bits : GlyphRows(font, c.code)) inkRows += bits != 0;
      std::vector<int> widths;
      int run = 0;
      for (int x = 0; x <= 8; ++x) {
        int rows = 0;
        for (int y = 0; x < 8 && y < font.rows; ++y) rows += Lit(font, c.code, x, y);
        if (2 * rows > inkRows) {
          ++run;
        } else if (run > 0) {
          widths.push_back(run);
          run = 0;
        }
      }
      EXPECT_EQ(widths, std::vector<int>(c.stems, 2)) << font.name << ", '" << c.code << "'";
    }
  }
}

// Characters of the graphics text grid touch cell to cell; the empty eighth
// column is what keeps a line of text from running together. Only the
// shades, lines and blocks, and the two symbols that are the whole cell
// inverted, run on into it.
TEST(FontShapes, GraphicsFontKeepsTheEighthColumnClearButForLinesAndBlocks) {
  for (int code = 0; code < 256; ++code) {
    const bool wholeCell = (code >= 176 && code <= 223) || code == 8 || code == 10;
    bool eighth = false;
    for (int y = 0; y < 8; ++y) eighth = eighth || (Font8x8[code][y] & 0x01);
    if (!wholeCell) {
      EXPECT_FALSE(eighth) << "code " << code;
    }
  }
  // Those that must join their right neighbour do.
  for (int code : {0xB1, 0xB2, 0xC4, 0xCD, 0xDB, 0xDC, 0xDE, 0xDF}) {
    bool eighth = false;
    for (int y = 0; y < 8; ++y) eighth = eighth || (Font8x8[code][y] & 0x01);
    EXPECT_TRUE(eighth) << "code " << code;
  }
}

// Capitals and digits share a cap height, small letters an x-height, all of
// them one baseline, and descenders reach below it.
TEST(FontShapes, LettersShareTheirHeightsAndBaseline) {
  struct Metrics {
    const FontView& font;
    int capTop, xTop, baseline, descenderBottom;
  };
  const Metrics fonts[] = {{kFonts[0], 0, 2, 6, 7}, {kFonts[1], 2, 5, 11, 14}};
  struct Group {
    const char* codes;
    int Metrics::*top;
    int Metrics::*bottom;
  };
  const Group groups[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", &Metrics::capTop, &Metrics::baseline},
      {"acemnorsuvwxz", &Metrics::xTop, &Metrics::baseline},
      {"bdhkl", &Metrics::capTop, &Metrics::baseline},
      {"gpqy", &Metrics::xTop, &Metrics::descenderBottom},
  };
  for (const Metrics& m : fonts) {
    for (const Group& g : groups) {
      for (const char* c = g.codes; *c; ++c) {
        const std::vector<uint8_t> rows = GlyphRows(m.font, *c);
        int top = 0, bottom = m.font.rows - 1;
        while (rows[top] == 0) ++top;
        while (rows[bottom] == 0) --bottom;
        EXPECT_EQ(top, m.*g.top) << m.font.name << ", '" << *c << "'";
        EXPECT_EQ(bottom, m.*g.bottom) << m.font.name << ", '" << *c << "'";
      }
    }
  }
}

TEST(FontShapes, LineCharactersReachTheCellEdgesTheyJoinAt) {
  // The single vertical and horizontal lines must meet their neighbours:
  // top and bottom rows for the vertical, left and right columns for the horizontal.
  struct Case {
    uint8_t code;
    bool up, down, left, right;
  };
  const Case cases[] = {
      {0xB3, true, true, false, false}, {0xC4, false, false, true, true}, {0xDA, false, true, false, true},
      {0xD9, true, false, true, false}, {0xC5, true, true, true, true},   {0xCD, false, false, true, true},
      {0xBA, true, true, false, false},
  };
  for (const FontView& font : kFonts) {
    for (const Case& c : cases) {
      const std::vector<uint8_t> rows = GlyphRows(font, c.code);
      bool leftEdge = false, rightEdge = false;
      for (uint8_t bits : rows) {
        leftEdge = leftEdge || (bits & 0x80);
        rightEdge = rightEdge || (bits & 0x01);
      }
      EXPECT_EQ(rows.front() != 0, c.up) << font.name << ", code " << int(c.code);
      EXPECT_EQ(rows.back() != 0, c.down) << font.name << ", code " << int(c.code);
      EXPECT_EQ(leftEdge, c.left) << font.name << ", code " << int(c.code);
      EXPECT_EQ(rightEdge, c.right) << font.name << ", code " << int(c.code);
    }
  }
}

// Each colour from its attribute bits: blue, green, red at 0xAA, bit 3
// adding 0x55 to all three; brown (6) alone has its green at 0x55.
TEST(TextColours, FollowTheAttributeBits) {
  for (int colour = 0; colour < 16; ++colour) {
    const int bright = colour & 8 ? 0x55 : 0;
    const int red = (colour & 4 ? 0xAA : 0) + bright;
    int green = (colour & 2 ? 0xAA : 0) + bright;
    const int blue = (colour & 1 ? 0xAA : 0) + bright;
    if (colour == 6) green = 0x55;
    EXPECT_EQ(kTextColours[colour][0], red) << "colour " << colour;
    EXPECT_EQ(kTextColours[colour][1], green) << "colour " << colour;
    EXPECT_EQ(kTextColours[colour][2], blue) << "colour " << colour;
  }
}

class TextScreenImage : public ::testing::Test {
 protected:
  std::array<uint8_t, kTextScreenBytes> screen_{};  // all cells: code 0 on black

  void Put(int row, int column, uint8_t code, uint8_t attribute) {
    screen_[2 * (row * kTextColumns + column)] = code;
    screen_[2 * (row * kTextColumns + column) + 1] = attribute;
  }

  static std::array<uint8_t, 3> Pixel(const RgbImage& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
  }

  static std::array<uint8_t, 3> Colour(int index) {
    return {kTextColours[index][0], kTextColours[index][1], kTextColours[index][2]};
  }
};

TEST_F(TextScreenImage, DrawsTheGlyphInItsCellAndNothingElsewhere) {
  Put(3, 5, 'A', 14);
  const RgbImage image = RenderTextScreen(screen_.data());
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  ASSERT_EQ(image.rgb.size(), 720u * 400u * 3u);
  const int cellX = 5 * 9, cellY = 3 * 16;
  int lit = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int gx = x - cellX, gy = y - cellY;
      const bool inCell = gx >= 0 && gx < 9 && gy >= 0 && gy < 16;
      const bool set = inCell && gx < 8 && (TextFont8x16['A'][gy] & (0x80 >> gx)) != 0;
      lit += set;
      ASSERT_EQ(Pixel(image, x, y), set ? Colour(14) : Colour(0)) << "pixel " << x << ", " << y;
    }
  }
  EXPECT_GT(lit, 0);
}

TEST_F(TextScreenImage, BackgroundComesFromBitsFourToSixAndBlinkIsIgnored) {
  struct Case {
    uint8_t attribute;
    int foreground, background;
  };
  const Case cases[] = {{0x1E, 14, 1}, {0x9E, 14, 1}, {0x70, 0, 7}, {0xF0, 0, 7}, {0x4F, 15, 4}};
  for (const Case& c : cases) {
    Put(0, 0, 'O', c.attribute);
    const RgbImage image = RenderTextScreen(screen_.data());
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool set = (TextFont8x16['O'][y] & (0x80 >> x)) != 0;
        ASSERT_EQ(Pixel(image, x, y), Colour(set ? c.foreground : c.background))
            << "attribute " << int(c.attribute) << ", pixel " << x << ", " << y;
      }
    }
  }
}

// The VGA copies the eighth column into the ninth only for 0xC0..0xDF: lines
// and blocks join across cells there, and every other code (the shades and
// the whole-cell inverse symbols included) keeps a gap even when its eighth
// column is set.
TEST_F(TextScreenImage, NinthColumnRepeatsTheEighthOnlyForLineDrawingCodes) {
  for (int code = 0; code < 256; ++code) Put(code / 64, code % 64, static_cast<uint8_t>(code), 0x2F);  // white on green
  const RgbImage image = RenderTextScreen(screen_.data());
  int repeated = 0, keptBlank = 0;
  for (int code = 0; code < 256; ++code) {
    const bool repeats = code >= 0xC0 && code <= 0xDF;
    const int x = (code % 64) * 9, top = (code / 64) * 16;
    for (int y = 0; y < 16; ++y) {
      const bool eighth = (TextFont8x16[code][y] & 1) != 0;
      ASSERT_EQ(Pixel(image, x + 7, top + y), Colour(eighth ? 15 : 2)) << "code " << code << ", row " << y;
      ASSERT_EQ(Pixel(image, x + 8, top + y), Colour(eighth && repeats ? 15 : 2)) << "code " << code << ", row " << y;
      if (eighth) (repeats ? repeated : keptBlank) += 1;
    }
  }
  // Both sides of the rule are met: line codes reaching the eighth column,
  // and other codes that do so too.
  EXPECT_GT(repeated, 0);
  EXPECT_GT(keptBlank, 0);
}

}  // namespace
