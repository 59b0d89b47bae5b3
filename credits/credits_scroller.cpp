// The end credits: lines of glyph blocks OR-ed into the end background and
// XOR-ed out again, so the picture comes back exactly without being saved.
#include "credits/credits_scroller.h"

#include <algorithm>
#include <span>

#include "credits/glyph_table.h"
#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "palette/picture_files.h"

std::string CreditLines[41];

namespace {
constexpr int kCreditRows = 21;
// With the top row at line 20 the last credit line (26) stands at y = 66,
// about a third of the way down, where the scroll stops.
constexpr int16_t kLastFirstLine = 20;
constexpr int16_t kLineHeight = 8;
constexpr int16_t kTopMargin = 10;
constexpr int16_t kLeftReference = 1;

struct CreditText {
  int line;
  const char* text;
};

constexpr CreditText kCreditTexts[] = {
    {10, "You have been watching:"},
    {11, " "},
    {12, "Probably the worst demo you've"},
    {13, "ever seen:"},
    {14, "Tarnwick 2D, made by the new"},
    {15, "demo coding group Morvex"},
    {16, "all coding and graphics by"},
    {17, "Brindlecrow, also known as Tavo,"},
    {18, "for the KELMAR demo contest"},
    {19, " "},
    {20, "======================"},
    {21, "M . O . R . V . E . X"},
    {22, "======================"},
    {23, "This is our first demo"},
    {24, "ever, please vote for us"},
    {25, "in the demo contest at"},
    // At most 38 characters, or the last glyph would pass column 319.
    {26, "http://www.kelmar-party.example/"},
};

void FillCreditLines() {
  for (std::string& line : CreditLines) line = std::string(" ");
  for (const CreditText& t : kCreditTexts) CreditLines[t.line] = std::string(t.text);
}

void PasteTextLine(int16_t x, int16_t y, const std::string& text, int action) {
  const size_t n = text.size();
  for (size_t i = 1; i <= n; ++i) {
    const auto c = static_cast<uint8_t>(text[i - 1]);
    if (c == ' ') continue;
    const int start = c * kGlyphSlotElements;
    PasteBlock(x + 8 * static_cast<int>(i), y,
               std::span<const int16_t>(GlyphTable + start, kGlyphTableElements - start), action);
  }
}

// One pass over the 21 rows of a frame: the draw pass and the erase pass
// take the same arguments, so the erase finds every glyph where it was drawn.
void CreditRowsPass(CreditsScrollStep step, void (*paste)(int16_t, int16_t, const std::string&)) {
  for (int16_t r = 0; r < kCreditRows; ++r) {
    const auto y = static_cast<int16_t>(kLineHeight * r + step.pixelOffset + kTopMargin);
    paste(kLeftReference, y, CreditLines[step.firstLine + r]);
  }
}
}  // namespace

void DrawTextLine(int16_t x, int16_t y, const std::string& text) { PasteTextLine(x, y, text, kPasteOr); }

void EraseTextLine(int16_t x, int16_t y, const std::string& text) { PasteTextLine(x, y, text, kPasteXor); }

void FadeFromWhite() {
  // Each component is held up at the level until the level drops below it,
  // so the picture condenses out of the white rather than dimming into it.
  for (int16_t level = 63; level >= 0; --level) {
    for (int16_t i = 0; i < 256; ++i) {
      const PaletteEntry& e = PaletteTable[i];
      SetDacColour(i, std::max(e.r, level), std::max(e.g, level), std::max(e.b, level));
    }
    WaitRetrace();
  }
}

CreditsScrollStep NextCreditsScrollStep(CreditsScrollStep step) {
  // Offset 0 is followed by offset 8 of the next line: the same place on the
  // screen, so the text stands still for one frame at every line change.
  if (step.pixelOffset > 0) {
    --step.pixelOffset;
  } else {
    step.pixelOffset = 8;
    ++step.firstLine;
  }
  return step;
}

bool CreditsScrollDone(CreditsScrollStep step) { return step.firstLine == kLastFirstLine; }

void RunCreditsScroller() {
  FillCreditLines();
  LoadPicture("dat\\endback.bsv");
  FadeFromWhite();
  for (CreditsScrollStep step; !CreditsScrollDone(step); step = NextCreditsScrollStep(step)) {
    CreditRowsPass(step, DrawTextLine);
    WaitSeconds(0.1f);
    CreditRowsPass(step, EraseTextLine);
  }
  FadeOut();
}
