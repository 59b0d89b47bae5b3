// Any file as a palette: the table takes the overlapping little-endian words
// of the file's first 769 bytes, zero past its end, and the first fade masks
// every component onto the DAC's 6-bit scale.
#include <cstdint>
#include <cstdlib>

#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "palette/picture_files.h"
#include "scratch_file.h"
#include "show/show_sequence.h"

namespace {

const ScratchFile& Palette() {
  static const ScratchFile file("p.pal");
  return file;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

uint8_t FileByte(const uint8_t* data, size_t size, size_t k) { return k < size ? data[k] : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Palette().Write(data, size);
  ResetShowState(kNoon);
  try {
    LoadPalette(Palette().ShowPath());
  } catch (const ProgramExit&) {
    Check(false);  // an existing, readable palette never stops the show
  }

  for (int i = 0; i < 256; ++i) {
    const int16_t components[3] = {PaletteTable[i].r, PaletteTable[i].g, PaletteTable[i].b};
    for (int c = 0; c < 3; ++c) {
      const size_t k = 3 * i + c;
      const int16_t word = static_cast<int16_t>(FileByte(data, size, k) | FileByte(data, size, k + 1) << 8);
      Check(components[c] == word);
    }
  }
  FadePalette(63);
  for (int i = 0; i < 256; ++i) {
    const int16_t components[3] = {PaletteTable[i].r, PaletteTable[i].g, PaletteTable[i].b};
    for (int c = 0; c < 3; ++c) {
      const int expected = FileByte(data, size, 3 * i + c) & 63;
      Check(components[c] == expected);
      Check(DacRegisters[3 * i + c] == expected);
    }
  }
  return 0;
}
