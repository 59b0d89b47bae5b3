// The show in a desktop window through SDL2.
//
// Pipeline, per host refresh: the newest finished frame -> 32-bit colour
// through the DAC (or the text screen through our font) -> streaming texture
// -> whole-factor nearest-neighbour upscale into a target texture -> smooth
// scale into the 4:3 picture rectangle, black bars around it -> present on
// vsync. SDL lives on a thread of its own, so a 60 Hz vsync never holds up the
// machine's 70.086 Hz refreshes; the machine only hands over copies.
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

// What a host key press puts into the emulated keyboard buffer, for keys that
// produce no text of their own (those arrive as text input): Enter, Backspace,
// Tab, Ctrl+letter, and the keys the BIOS reports as NUL + scan code.
// "" for keys the PC keyboard did not have.
std::string PcKeyFor(int32_t sdlKeycode, uint16_t sdlModifiers);

// Typed text as key presses: one per ASCII character; others have no code.
std::string PcKeysForText(const char* utf8);
