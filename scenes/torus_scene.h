// Two shaded rings sliding toward each other under a melting caption.
#pragma once

#include <cstdint>

#include "machine/bios/screen_services.h"

// Show-wide caption state, carried from one torus run to the next.
extern int16_t CaptionBlock[2001];
extern int16_t CaptionSaved;
extern int16_t MeltCounter;

// Room for the 127 x 127 ring block (4 + 16,129 bytes) and more.
constexpr int kTorusBlockWords = 12001;

void TorusScene(float t0, float t1);
void ResetTorusState();

// Draws the ring on a cleared screen behind a black DAC, softens it and
// captures it as a 127 x 127 block whose pixel (63, 63) is the ring's centre.
// Leaves the text colour 0.
void BuildTorusBlock(SpriteBlock torusBlock);
