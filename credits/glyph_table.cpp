// The end credits paste text as captured blocks so that it can be OR-ed into
// the background picture and XOR-ed out again without saving what it covered.
#include "credits/glyph_table.h"

#include <new>
#include <span>
#include <string>

#include "machine/bios/screen_services.h"
#include "machine/runtime/error_report.h"
#include "machine/runtime/numbers.h"
#include "palette/palette_table.h"

int16_t* GlyphTable = nullptr;

namespace {
constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 128;
constexpr int kGlyphInk = 8;  // OR-ed over background colours 0..7 it gives 8..15
}  // namespace

void CreateGlyphTable() {
  ResetGlyphTable();
  GlyphTable = new (std::nothrow) int16_t[kGlyphTableElements]();
  if (GlyphTable == nullptr) FatalError("Out of memory", 0x0F41);
}

void ResetGlyphTable() {
  delete[] GlyphTable;
  GlyphTable = nullptr;
}

void PrepareEndCredits() {
  // Background ramp blue to violet; text over colour b lands in 8 + b, a
  // blue-grey that brightens with b; everything else white, so nothing stray
  // shows while the display fades in from white.
  for (int i = 0; i <= 7; ++i) PaletteTable[i] = {static_cast<int16_t>(7 * i), 0, 31};
  for (int i = 8; i <= 15; ++i) {
    // Entries 11 and 15 fall on a half and go to the even neighbour (24, 38).
    const float red = static_cast<float>(i - 9) * 3.75f + 16.0f;
    PaletteTable[i] = {RoundToInteger(red), static_cast<int16_t>(i + 7), static_cast<int16_t>(i + 22)};
  }
  for (int i = 16; i <= 255; ++i) PaletteTable[i] = {63, 63, 63};

  ClearScreen();
  for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
    SetTextCursor(1, 1);
    SetTextColour(kGlyphInk);
    PrintText(std::string(1, static_cast<char>(c)), true);
    // The block may use the rest of the table from its slot on.
    const int start = c * kGlyphSlotElements;
    CaptureBlock(0, 0, 7, 7, std::span<int16_t>(GlyphTable + start, kGlyphTableElements - start));
  }
}
