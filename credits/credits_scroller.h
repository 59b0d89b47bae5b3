// The end credits: text pasted from glyph blocks, scrolling over a picture.
#pragma once

#include <cstdint>
#include <string>

extern std::string CreditLines[41];

void RunCreditsScroller();
void DrawTextLine(int16_t x, int16_t y, const std::string& text);
void EraseTextLine(int16_t x, int16_t y, const std::string& text);
void FadeFromWhite();
