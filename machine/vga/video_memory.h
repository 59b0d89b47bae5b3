// Video memory: the 64 KiB window at segment 0xA000 that mode 13h displays
// the first 64,000 bytes of, and the 80x25 text buffer of the text mode.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;  // 64,000 shown
constexpr int kVideoSegmentBytes = 65536;                   // the whole window
constexpr uint16_t kVideoSegment = 0xA000;

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextScreenBytes = kTextColumns * kTextRows * 2;  // char + attribute

enum class ScreenMode { Graphics, Text };

// A point of the 320x200 graphics screen.
inline bool OnScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Bytes past kScreenBytes are real memory that is never displayed.
extern uint8_t VideoMemory[kVideoSegmentBytes];
// Cell (row, column), both from 0: character at 2 * (row * 80 + column), attribute after it.
extern uint8_t TextScreen[kTextScreenBytes];
extern ScreenMode CurrentScreenMode;

// A byte write into the segment; the 16-bit offset wraps as the CPU's would.
inline void PokeVideo(uint16_t offset, uint8_t value) { VideoMemory[offset] = value; }
