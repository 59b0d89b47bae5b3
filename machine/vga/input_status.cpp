#include "machine/vga/input_status.h"

#include "machine/bus/io_ports.h"

namespace {
RetraceSignal retrace = nullptr;
}  // namespace

uint8_t ReadInputStatus() {
  // Bit 0 (display disabled) is also on during retrace, which lies in the blanking.
  return retrace != nullptr && retrace() ? (kRetraceBit | 0x01) : 0x00;
}

void WireInputStatusPort(RetraceSignal inRetrace) {
  retrace = inRetrace;
  WirePort(
      kInputStatusPort, [](uint16_t) { return ReadInputStatus(); }, nullptr);
}
