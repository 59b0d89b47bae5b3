#include "platform/dac_ports.h"

#include "platform/machine_clock.h"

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
}

void PortOut(uint16_t port, uint8_t value) {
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
      break;  // nothing else is wired to this machine's bus
  }
}

uint8_t PortIn(uint16_t port) {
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
    case kDacWriteIndexPort:
      return writeIndex;
    case kInputStatusPort:
      // Bit 0 (display disabled) is also on during retrace, which lies in the blanking.
      return InRetrace() ? (kRetraceBit | 0x01) : 0x00;
    default:
      return 0xFF;  // an open bus reads all ones
  }
}
