// The CRT look on the page's CPU, through tables: WebAssembly has no
// vector lanes here, and a byte looked up costs a fraction of one worked
// out. Each screen row's lift (per column phase and channel, with the
// grille) takes a channel c to c + H(c) U (crt_look.h) by one table of
// 256, rows of the same lift sharing it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class PageCrt {
 public:
  // `rgba` is width x height, showing columns x rows source pixels.
  void Apply(uint8_t* rgba, int width, int height, int columns, int rows);

 private:
  void Prepare(int width, int height, int columns, int rows);

  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  std::vector<std::array<uint8_t, 256>> tables_;
  std::vector<uint16_t> rowTables_;  // per screen row: the tables of the 3 phases x 3 channels
};
