// The machine's I/O bus. Devices wire their ports to it at power-on (the
// palette DAC its three, the input-status register 0x3DA); the bus itself
// knows no device. A port nothing is wired to reads all ones, as an open bus
// does, and ignores what is written to it.
#pragma once

#include <cstdint>

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// Either may be nullptr: a read-only or write-only port. Wiring a port again
// replaces what was there.
void WirePort(uint16_t port, PortReader reader, PortWriter writer);

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);
