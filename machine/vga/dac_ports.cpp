#include "machine/vga/dac_ports.h"

#include <initializer_list>

#include "machine/bus/io_ports.h"

uint8_t DacRegisters[256 * 3] = {};

namespace {
// The DAC keeps one pending index and a 0..2 step for each direction; a
// read or write of the data port moves the step, and after B the index.
uint8_t writeIndex = 0;
uint8_t writeStep = 0;
uint8_t readIndex = 0;
uint8_t readStep = 0;
bool lastSetWasRead = false;
}  // namespace

void ResetDacPorts() {
  writeIndex = writeStep = readIndex = readStep = 0;
  lastSetWasRead = false;
  for (uint16_t port : {kDacReadIndexPort, kDacWriteIndexPort, kDacDataPort}) WirePort(port, DacPortIn, DacPortOut);
}

void DacPortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacWriteIndexPort:
      writeIndex = value;
      writeStep = 0;
      lastSetWasRead = false;
      break;
    case kDacReadIndexPort:
      readIndex = value;
      readStep = 0;
      lastSetWasRead = true;
      break;
    case kDacDataPort:
      DacRegisters[writeIndex * 3 + writeStep] = value & 0x3F;
      if (++writeStep == 3) {
        writeStep = 0;
        ++writeIndex;  // wraps at 256
      }
      break;
    default:
      break;
  }
}

uint8_t DacPortIn(uint16_t port) {
  switch (port) {
    case kDacDataPort: {
      const uint8_t v = DacRegisters[readIndex * 3 + readStep];
      if (++readStep == 3) {
        readStep = 0;
        ++readIndex;
      }
      return v;
    }
    case kDacReadIndexPort:
      return lastSetWasRead ? 0x03 : 0x00;  // DAC state: 3 = reading
    default:                                // the write index port
      return writeIndex;
  }
}
