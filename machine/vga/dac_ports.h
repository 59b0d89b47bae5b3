// The VGA palette DAC, reached through I/O ports.
//
// 0x3C8 write: sets the write index and restarts the R, G, B sequence.
// 0x3C7 write: sets the read index likewise.
// 0x3C9: each access takes the next component of the current entry; after B
//        the index advances by one (wrapping at 256). Only the low 6 bits of a
//        written value are kept, since the DAC converts 6-bit components.
#pragma once

#include <cstdint>

constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

// 256 entries of R, G, B, each 0..63.
extern uint8_t DacRegisters[256 * 3];

// One of the three ports above, as the bus passes it on.
void DacPortOut(uint16_t port, uint8_t value);
uint8_t DacPortIn(uint16_t port);

// Power-on: indices and component step at 0, the three ports wired to the bus.
void ResetDacPorts();
