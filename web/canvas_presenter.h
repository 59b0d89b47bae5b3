// The browser page's presenter: each frame becomes RGBA pixels the page
// draws on its canvas, with the viewer's lines over it, and the page's key
// presses reach the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/machine_observer.h"

// `showFrames`: the refreshes of the whole show, for the status line.
std::unique_ptr<MachineObserver> OpenCanvasPresenter(bool squarePixels, int64_t showFrames);

// Text over the picture: a message for the person at the page.
void ShowPageText(const std::string& text);
