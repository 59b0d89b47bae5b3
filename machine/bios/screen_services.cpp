// Mode switches, the text colour and the text cursor of both modes.
#include "machine/bios/screen_services.h"

#include <cstring>

#include "machine/runtime/error_report.h"
#include "machine/teletype/teletype.h"
#include "machine/vga/dac_ports.h"
#include "machine/vga/text_colours.h"

void SetScreenMode(ScreenMode mode) {
  CurrentScreenMode = mode;
  CursorRow = 1;
  CursorColumn = 1;
  if (mode == ScreenMode::Graphics) {
    // The BIOS clears the whole 64 KiB window on the switch to mode 13h.
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    TextColour = 15;
  } else {
    TextColour = 7;
    BlankTextScreen();
  }
  std::memset(DacRegisters, 0, sizeof DacRegisters);
  // Either switch loads the adapter's default colours, the 16 standard ones
  // first, whatever the palette was before: the text comes back readable.
  std::memcpy(DacRegisters, kStandardTextColours, sizeof kStandardTextColours);
}

void ClearScreen() {
  if (CurrentScreenMode == ScreenMode::Graphics) {
    std::memset(VideoMemory, 0, kScreenBytes);
  } else {
    BlankTextScreen();
  }
  CursorRow = 1;
  CursorColumn = 1;
}

void SetTextColour(int colour) {
  const int limit = CurrentScreenMode == ScreenMode::Graphics ? 255 : 31;
  if (colour < 0 || colour > limit) FatalError("Illegal function call", 0x0102);
  TextColour = colour;
}

void SetTextCursor(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > TextColumns()) FatalError("Illegal function call", 0x0104);
  CursorRow = row;
  CursorColumn = column;
}
