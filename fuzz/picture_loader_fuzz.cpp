// Any file as a picture: the loader must write only where the header says,
// inside the screen's 64 KiB window, and fail exactly when the file is short
// or names a place outside the window.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "machine/vga/video_memory.h"
#include "palette/picture_files.h"
#include "scratch_file.h"
#include "show/show_sequence.h"

namespace {
// A value no picture byte is expected to match everywhere, so a stray write
// shows up.
constexpr uint8_t kUntouched = 0xA5;

const ScratchFile& Picture() {
  static const ScratchFile file("p.bsv");
  return file;
}

void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture().Write(data, size);
  // The machine starts in text mode, so the error report lands in the text
  // buffer and every change to video memory is the loader's.
  ResetShowState(kNoon);
  std::memset(VideoMemory, kUntouched, sizeof VideoMemory);

  int status = -1;
  try {
    LoadPicture(Picture().ShowPath());
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }

  // What the loader should have done, worked out from the bytes alone.
  size_t offset = 0, landed = 0;
  bool fails = true;
  if (size >= 7) {
    const unsigned segment = data[1] | data[2] << 8;
    const size_t length = data[5] | data[6] << 8;
    offset = data[3] | data[4] << 8;
    if (segment == kVideoSegment && offset + length <= sizeof VideoMemory) {
      landed = std::min(length, size - 7);
      fails = size - 7 < length;
    }
  }
  Check(status == (fails ? 1 : -1));
  // Compared in one call: a byte loop here would drown the fuzzer in its own
  // comparisons.
  static uint8_t expected[sizeof VideoMemory];
  std::memset(expected, kUntouched, sizeof expected);
  if (landed > 0) std::memcpy(expected + offset, data + 7, landed);
  Check(std::memcmp(VideoMemory, expected, sizeof expected) == 0);
  return 0;
}
