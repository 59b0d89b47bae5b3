#include "machine/bus/io_ports.h"

namespace {
// One slot a port, as the PC's 64 Ki port addresses: the lookup on every
// access (a fade writes thousands of DAC components) is one load. Only the
// pages of the wired ports are ever touched.
PortReader readers[0x10000] = {};
PortWriter writers[0x10000] = {};
}  // namespace

void WirePort(uint16_t port, PortReader reader, PortWriter writer) {
  readers[port] = reader;
  writers[port] = writer;
}

void PortOut(uint16_t port, uint8_t value) {
  if (PortWriter writer = writers[port]) writer(port, value);
}

uint8_t PortIn(uint16_t port) {
  const PortReader reader = readers[port];
  return reader != nullptr ? reader(port) : 0xFF;
}
