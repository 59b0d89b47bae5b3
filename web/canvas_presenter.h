// The browser page's presenter: each frame becomes RGBA pixels the page
// draws on its canvas, and the page's key presses reach the machine.
#pragma once

#include <memory>
#include <string>

#include "platform/machine_observer.h"

std::unique_ptr<MachineObserver> OpenCanvasPresenter(bool squarePixels);

// Text over the picture: a message for the person at the page.
void ShowPageText(const std::string& text);
