#include "machine/bus/io_ports.h"

#include "machine/vga/dac_ports.h"
#include "machine/vga/input_status.h"

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacWriteIndexPort:
    case kDacReadIndexPort:
    case kDacDataPort:
      DacPortOut(port, value);
      break;
    default:
      break;  // nothing else is wired to this machine's bus; the input status is read-only
  }
}

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case kDacWriteIndexPort:
    case kDacReadIndexPort:
    case kDacDataPort:
      return DacPortIn(port);
    case kInputStatusPort:
      return ReadInputStatus();
    default:
      return 0xFF;  // an open bus reads all ones
  }
}
