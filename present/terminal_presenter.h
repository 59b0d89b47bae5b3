// The show in a text terminal: every cell holds two picture pixels, the
// upper half block in the foreground colour over the background colour.
// Only cells that changed are sent, at most 30 times a second, from a thread
// of its own so a slow terminal never holds up the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine_observer.h"

enum class ColourDepth { TrueColour, Palette256 };

// From the environment: COLORTERM=truecolor or 24bit promises 24-bit colour.
ColourDepth TerminalColourDepth();

// The nearest of xterm's 256 colours (the 6x6x6 cube or the grey ramp) to an
// 8-bit RGB colour.
int Xterm256Colour(uint8_t r, uint8_t g, uint8_t b);

// The Unicode character a code page 437 byte shows as.
uint32_t Cp437Character(uint8_t code);

struct TerminalCell {
  uint32_t character = ' ';
  uint32_t foreground = 0;  // 0xRRGGBB
  uint32_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

// What is on the terminal and what should be; Flush gives the bytes that
// change the one into the other.
class TerminalCanvas {
 public:
  TerminalCanvas(int columns, int rows, ColourDepth depth);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  TerminalCell& At(int column, int row) { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  void Clear();       // every cell blank on black
  void Invalidate();  // the terminal's content is unknown: redraw all
  std::string Flush();

 private:
  struct Shown {
    uint32_t character = 0;
    uint32_t foreground = 0;  // colour codes as sent (RGB or palette index)
    uint32_t background = 0;
    bool valid = false;
  };
  uint32_t Code(uint32_t rgb) const;

  int columns_;
  int rows_;
  ColourDepth depth_;
  std::vector<TerminalCell> cells_;
  std::vector<Shown> shown_;
};

// A graphics frame as half-block cells, fitted at the 4:3 shape (or square
// pixels) and centred; the text screen as its own characters, centred, or
// from its top left corner when the terminal is smaller than 80x25.
void DrawFrame(TerminalCanvas& canvas, const Frame& frame, bool squarePixels);

// Bytes typed on the terminal as the PC's key presses. Ctrl+C and Esc end
// the program instead (stop status 130 and 0; -1 when neither was typed).
struct TerminalInput {
  std::vector<std::string> keys;
  int stopStatus = -1;
};
TerminalInput ParseTerminalInput(std::string_view bytes);
