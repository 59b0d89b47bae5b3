// A frame as terminal cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine_observer.h"
#include "present/terminal/terminal_canvas.h"

// The Unicode character a code page 437 byte shows as.
uint32_t Cp437Character(uint8_t code);

// A graphics frame as half-block cells, fitted at the 4:3 shape (or square
// pixels) and centred; the text screen as its own characters, centred, or
// from its top left corner when the terminal is smaller than 80x25.
void DrawFrame(TerminalCanvas& canvas, const Frame& frame, bool squarePixels);

// The viewer's overlay lines over the picture, in the bottom rows, light on
// dark grey; cut at the right edge.
void DrawOverlay(TerminalCanvas& canvas, const std::vector<std::string>& lines);
