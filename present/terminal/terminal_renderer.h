// Frames as the bytes that show them on a terminal: the picture in pixels
// (sixel, kitty) or in symbols, the text screen as text, the viewer's
// overlay over either. The presenter's drawing thread owns one; so does
// the benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/machine_observer.h"
#include "present/common/presenter_options.h"
#include "present/terminal/terminal_canvas.h"
#include "present/terminal/terminal_detect.h"
#include "present/terminal/terminal_pixels.h"
#include "present/terminal/terminal_symbols.h"

struct TerminalStyle {
  TerminalGraphics graphics = TerminalGraphics::Symbols;
  ColourDepth depth = ColourDepth::TrueColour;
  SymbolSet symbols = SymbolSet::Blocks;
  bool squarePixels = false;
  PictureLook look = PictureLook::Sharp;  // drawn in pixels only: a symbol cell has no scanlines
  bool sharedMemory = false;              // kitty graphics through shared memory: a terminal on this machine
};

class TerminalRenderer {
 public:
  TerminalRenderer(const TerminalStyle& style, const TerminalLayout& layout);
  ~TerminalRenderer();

  // A new size (which also means the terminal's content is unknown).
  void Resize(const TerminalLayout& layout);
  // The terminal's content is unknown (another program drew on it, or it
  // was left and entered again): the next Draw clears it and sends all.
  void RedrawAll() { redrawAll_ = true; }
  // The overlay's room in characters over this frame.
  int OverlayColumns(const Frame& frame) const;
  // The bytes that bring the terminal to show `frame` with `overlay` over
  // it; "" when it shows that already.
  std::string Draw(const Frame& frame, const std::vector<std::string>& overlay);
  // The bytes that take pixels off the screen before the terminal is given back.
  std::string Leave();

  const TerminalStyle& Style() const { return style_; }

 private:
  const TerminalStyle style_;
  TerminalLayout layout_;
  std::unique_ptr<TerminalCanvas> canvas_;
  std::unique_ptr<SymbolPicture> symbols_;
  std::unique_ptr<PixelPicture> pixels_;
  std::vector<uint32_t> frame_;  // a graphics frame's 320x200 pixels, for the symbols
  std::string removal_;          // what takes a picture of the size before off the screen
  bool redrawAll_ = true;
  bool lastWasText_ = false;
};
