// Rising flames across the bottom of the screen for ten seconds.
#pragma once

#include <cstdint>
#include <span>

// The heat field: 320 x 101 cells, x fastest, each 0..254 and shown as that
// colour. Row 69 is seeded every pass, rows 0..68 are computed from below.
constexpr int kFireWidth = 320;
constexpr int kFireHeight = 101;
constexpr int kFireCells = kFireWidth * kFireHeight;

void FireScene();

// One pass of the flames without its wait: seed row 69 from Random, spread
// the heat upward, copy rows 0..66 into video memory.
void FirePass(std::span<int16_t, kFireCells> fireBuffer);
