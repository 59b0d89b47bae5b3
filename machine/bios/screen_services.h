// The run-time's screen statements in the 320x200 256-colour mode (mode 13h)
// and the 80x25 text mode, with their exact pixel results; text output is
// the teletype's (teletype.h).
#pragma once

#include <cstdint>
#include <span>

#include "machine/teletype/teletype.h"
#include "machine/vga/video_memory.h"

// SpriteBlock: 16-bit words; word 0 = width x 8, word 1 = height, then one
// byte per pixel, row by row.
using SpriteBlock = std::span<int16_t>;
using ConstSpriteBlock = std::span<const int16_t>;

enum PasteAction { kPasteOr = 0, kPasteAnd = 1, kPasteInverse = 2, kPasteCopy = 3, kPasteXor = 4 };

void SetScreenMode(ScreenMode mode);
void ClearScreen();
void SetTextColour(int colour);
void SetTextCursor(int row, int column);

void SetPixel(int x, int y, int colour);
int GetPixel(int x, int y);  // -1 off the screen
void DrawCircle(int x, int y, float radius, int colour);
void FloodFill(int x, int y, int fill, int border);
void FillBox(int x1, int y1, int x2, int y2, int colour);
void CaptureBlock(int x1, int y1, int x2, int y2, SpriteBlock block);
void PasteBlock(int x, int y, ConstSpriteBlock block, int action);

// Pixel byte i of a block (after the two header words).
uint8_t BlockPixel(ConstSpriteBlock block, int i);
