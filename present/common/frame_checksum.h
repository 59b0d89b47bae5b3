// The CRC-32 that identifies a presented frame in the trace.
#pragma once

#include <cstdint>

#include "machine/machine_observer.h"

// Graphics: the 64,000 pixel bytes followed by the 768 DAC bytes.
// Text: the 4,000 bytes of the text screen.
uint32_t FrameChecksum(const Frame& frame);
