// The VGA palette DAC and the input-status register, reached through I/O ports.
//
// 0x3C8 write: sets the write index and restarts the R, G, B sequence.
// 0x3C7 write: sets the read index likewise.
// 0x3C9: each access takes the next component of the current entry; after B
//        the index advances by one (wrapping at 256). Only the low 6 bits of a
//        written value are kept, since the DAC converts 6-bit components.
// 0x3DA read: bit 3 is set while the display is in vertical retrace.
#pragma once

#include <cstdint>

constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

// 256 entries of R, G, B, each 0..63.
extern uint8_t DacRegisters[256 * 3];

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

// Power-on state of the DAC ports (indices and component step at 0).
void ResetDacPorts();
