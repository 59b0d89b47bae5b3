/*
 * Holds the zeroed buffers of both screen modes and the flag choosing between them.
 */
#include "machine/vga/video_memory.h"

uint8_t VideoMemory[kVideoSegmentBytes] = {};
uint8_t TextScreen[kTextScreenBytes] = {};
ScreenMode CurrentScreenMode = ScreenMode::Text;
