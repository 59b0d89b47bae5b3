// The machine's I/O bus: each port reaches the device wired to it, the
// palette DAC or the input-status register; any other port reads all ones.
#pragma once

#include <cstdint>

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);
