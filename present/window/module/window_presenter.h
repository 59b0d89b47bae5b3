// The show in a desktop window through SDL2: the window's life, its events
// and keys, its title and screenshots. SDL lives on a thread of its own, so
// a 60 Hz vsync never holds up the machine's 70.086 Hz refreshes; the
// machine only hands over copies. Per host refresh the newest finished frame
// is drawn by one of two ways of drawing (window_drawing.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/machine_observer.h"
#include "present/common/presenter_options.h"

// The window, or nullptr and *error for the user. The program reaches it
// through the window module (window_module.h).
std::unique_ptr<MachineObserver> OpenSdlWindowPresenter(const PresenterOptions& options, std::string* error);

// Whether SDL's video driver of that name opens with a screen to show windows on.
bool SdlDriverShowsWindows(const char* driver);
