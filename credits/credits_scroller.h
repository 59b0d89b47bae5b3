// The end credits: text pasted from glyph blocks, scrolling over a picture.
#pragma once

#include <cstdint>
#include <string>

extern std::string CreditLines[41];

void RunCreditsScroller();
void DrawTextLine(int16_t x, int16_t y, const std::string& text);
void EraseTextLine(int16_t x, int16_t y, const std::string& text);
void FadeFromWhite();

// Where the scroll stands: the line in the top row and how far every row
// sits below its base position.
struct CreditsScrollStep {
  int16_t firstLine = 0;
  int16_t pixelOffset = 0;
};

CreditsScrollStep NextCreditsScrollStep(CreditsScrollStep step);
bool CreditsScrollDone(CreditsScrollStep step);
