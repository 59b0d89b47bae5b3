// The window's code is a module of its own, loaded when a window is first
// wanted: SDL and the many libraries it pulls in would otherwise cost every
// start of the program several milliseconds, even --version. The module
// uses the program's own functions (the stop request, the keyboard, the
// viewport), which the program exports to it.
#pragma once

#include <string>

#include "machine/machine_observer.h"
#include "present/common/presenter_options.h"

// The module's file name; it lies next to the program, or where the program
// is installed, in its library folder.
constexpr const char* kWindowModuleName = "tarnwick2d-window.so";

struct WindowModule {
  // A new window presenter, or nullptr and *error.
  MachineObserver* (*open)(const PresenterOptions* options, std::string* error);
  // Whether SDL's video driver of that name has a screen to show windows on.
  bool (*driverShowsWindows)(const char* driver);
};

// Loads the module once; nullptr and *error when it cannot be found or loaded.
const WindowModule* LoadWindowModule(std::string* error);
