#include "machine/vga/input_status.h"

#include "machine/bus/io_ports.h"
#include "machine/clock/machine_clock.h"

uint8_t ReadInputStatus() {
  // Bit 0 (display disabled) is also on during retrace, which lies in the blanking.
  return InRetrace() ? (kRetraceBit | 0x01) : 0x00;
}

void WireInputStatusPort() {
  WirePort(
      kInputStatusPort, [](uint16_t) { return ReadInputStatus(); }, nullptr);
}
