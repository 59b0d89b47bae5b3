// Two shaded rings sliding toward each other under a melting caption.
#pragma once

#include <cstdint>

// Show-wide caption state, carried from one torus run to the next.
extern int16_t CaptionBlock[2001];
extern int16_t CaptionSaved;
extern int16_t MeltCounter;

void TorusScene(float t0, float t1);
void ResetTorusState();
