/*
 * Checks what PrepareEndCredits leaves behind: the end palette in PaletteTable, a captured glyph
 * slot for each code from 32 to 128, and the screen and text state after the last print. All of
 * this is global state, so the fixture resets it and creates an empty glyph table before each
 * test. The tests then call PrepareEndCredits themselves and compare the globals with fixed values
 * or with the font.
 */
#include <gtest/gtest.h>

#include <span>

#include "credits/glyph_table.h"
#include "fonts/font_8x8.h"
#include "machine/bios/screen_services.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "test_machine.h"

namespace {
// As the end credits find the machine: graphics mode, every colour white.
class EndCredits : public ::testing::Test {
 protected:
  // The reset comes first because it frees the glyph table; run after CreateGlyphTable, it would
  // leave GlyphTable null for the tests.
  void SetUp() override {
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    for (int16_t i = 0; i < 256; ++i) SetDacColour(i, 63, 63, 63);
    CreateGlyphTable();
  }
  // A view into the table, not a copy: it must not be used after ResetShowState. The code is not
  // range-checked.
  static std::span<const int16_t> Slot(int code) {
    return {GlyphTable + code * kGlyphSlotElements, static_cast<size_t>(kGlyphSlotElements)};
  }
};
}  // namespace

TEST_F(EndCredits, TableIsCreatedZeroAndFreedByTheShowReset) {
  ASSERT_NE(GlyphTable, nullptr);
  for (int i = 0; i < kGlyphTableElements; ++i) ASSERT_EQ(GlyphTable[i], 0) << i;
  ResetShowState(kNoon);
  EXPECT_EQ(GlyphTable, nullptr);
}

TEST_F(EndCredits, EndPaletteRoundsItsTiesToEven) {
  PrepareEndCredits();
  const PaletteEntry expected[16] = {{0, 0, 31},   {7, 0, 31},   {14, 0, 31},  {21, 0, 31},  {28, 0, 31},  {35, 0, 31},
                                     {42, 0, 31},  {49, 0, 31},  {12, 15, 30}, {16, 16, 31}, {20, 17, 32}, {24, 18, 33},
                                     {27, 19, 34}, {31, 20, 35}, {35, 21, 36}, {38, 22, 37}};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(PaletteTable[i].r, expected[i].r) << "entry " << i;
    EXPECT_EQ(PaletteTable[i].g, expected[i].g) << "entry " << i;
    EXPECT_EQ(PaletteTable[i].b, expected[i].b) << "entry " << i;
  }
  for (int i = 16; i < 256; ++i) {
    ASSERT_EQ(PaletteTable[i].r, 63) << "entry " << i;
    ASSERT_EQ(PaletteTable[i].g, 63) << "entry " << i;
    ASSERT_EQ(PaletteTable[i].b, 63) << "entry " << i;
  }
}

TEST_F(EndCredits, DisplayStaysWhiteWhileTheTableIsFilled) {
  PrepareEndCredits();
  // 256 colours of three components each. The new palette may only reach PaletteTable: with the
  // DAC still all white, the glyphs being printed cannot be seen.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(DacRegisters[i], 63) << "component " << i;
}

// Each slot must hold code c's own shape, whatever the previous code left in
// the cell: the font's bits in colour 8, every other pixel 0.
TEST_F(EndCredits, EveryCodeFrom32To128IsCapturedFromTheFont) {
  PrepareEndCredits();
  for (int c = 32; c <= 128; ++c) {
    // A slot is 16-bit elements: the width in bits (8 pixels of 8 bits make 64), the height, then
    // 64 pixel bytes in elements 2 to 33. Elements from 34 on are spare and stay zero.
    const auto slot = Slot(c);
    ASSERT_EQ(slot[0], 64) << "code " << c;  // width in bits
    ASSERT_EQ(slot[1], 8) << "code " << c;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
        const uint8_t want = (Font8x8[c][y] & (0x80 >> x)) ? 8 : 0;
        ASSERT_EQ(BlockPixel(slot, y * 8 + x), want) << "code " << c << " at " << x << "," << y;
      }
    for (int i = 34; i < kGlyphSlotElements; ++i) ASSERT_EQ(slot[i], 0) << "code " << c << " element " << i;
  }
  // Were the font's shape for 128 blank, the comparison above would pass on an empty slot too, so
  // some set pixels are required.
  int setPixels128 = 0;
  for (int i = 0; i < 64; ++i) setPixels128 += BlockPixel(Slot(128), i) == 8;
  EXPECT_GT(setPixels128, 0) << "code 128 is part of the table";
  for (int i = 0; i < 64; ++i) EXPECT_EQ(BlockPixel(Slot(32), i), 0);
}

TEST_F(EndCredits, SlotsOutside32To128StayZero) {
  PrepareEndCredits();
  for (int c : {0, 31, 129, 254}) {
    for (int i = 0; i < kGlyphSlotElements; ++i) ASSERT_EQ(Slot(c)[i], 0) << "code " << c << " element " << i;
  }
  EXPECT_EQ(GlyphTable[kGlyphTableElements - 1], 0);
}

TEST_F(EndCredits, LeavesTheLastGlyphOnAClearedScreenAndTheTextStateAsPrinted) {
  // Filled with a colour that is neither 0 nor 8, so that a screen left uncleared shows up.
  for (int i = 0; i < kScreenBytes; ++i) VideoMemory[i] = 5;
  PrepareEndCredits();
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inCell = x < 8 && y < 8;
      // inCell is tested first, which keeps y below 8 when the font row is read.
      const uint8_t want = inCell && (Font8x8[128][y] & (0x80 >> x)) ? 8 : 0;
      ASSERT_EQ(VideoMemory[y * kScreenWidth + x], want) << x << "," << y;
    }
  EXPECT_EQ(TextColour, 8);
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(CursorColumn, 1);
}
