// In-place smoothing of the screen's top-left rectangle (0,0)-(xMax,yMax).
#pragma once

#include <cstdint>

void NeighbourBlur(int16_t xMax, int16_t yMax, int16_t divisor, int16_t mode);
