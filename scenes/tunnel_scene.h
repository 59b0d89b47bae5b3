// A tunnel of 101 nested circles whose far end wanders about the centre.
#pragma once

#include <cstdint>

struct PathPoint {
  int16_t x = 0, y = 0;
};

extern PathPoint TunnelPath[101];

void TunnelScene();
void UpdateTunnelPath();
void DrawTunnel();
