// Each refresh as a frame for the observer: the screen as it is at that
// moment, in the mode it is in, with the DAC's colours also at 8 bits.
#pragma once

#include <cstdint>

// sameAsPrevious: the show has not run since the frame before, so nothing changed.
void PresentFrame(int64_t number, bool sameAsPrevious);
