#include "machine/bus/io_ports.h"

#include <algorithm>
#include <vector>

namespace {
struct WiredPort {
  uint16_t port = 0;
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
};
// A handful of ports: looking them up one by one is as quick as a table.
std::vector<WiredPort> wired;

const WiredPort* Find(uint16_t port) {
  const auto at = std::find_if(wired.begin(), wired.end(), [port](const WiredPort& w) { return w.port == port; });
  return at == wired.end() ? nullptr : &*at;
}
}  // namespace

void WirePort(uint16_t port, PortReader reader, PortWriter writer) {
  std::erase_if(wired, [port](const WiredPort& w) { return w.port == port; });
  wired.push_back({port, reader, writer});
}

void PortOut(uint16_t port, uint8_t value) {
  const WiredPort* w = Find(port);
  if (w != nullptr && w->writer != nullptr) w->writer(port, value);
}

uint8_t PortIn(uint16_t port) {
  const WiredPort* w = Find(port);
  return w != nullptr && w->reader != nullptr ? w->reader(port) : 0xFF;
}
