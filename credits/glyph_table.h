// Captured 8x8 character blocks for the end credits, and the end palette.
#pragma once

#include <cstdint>

constexpr int kGlyphTableElements = 32641;  // slots of 128 for codes 0..254, plus one
constexpr int kGlyphSlotElements = 128;

// nullptr until the show creates it right before the end credits.
extern int16_t* GlyphTable;

// One block of 32,641 zeroed elements; "Out of memory" if it can't be had.
void CreateGlyphTable();
void PrepareEndCredits();
void ResetGlyphTable();
