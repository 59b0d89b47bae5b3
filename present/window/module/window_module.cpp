// The module's side: the entry points the program looks up by name.
#include "present/window/window_module.h"

#include "present/window/module/window_presenter.h"

extern "C" {
__attribute__((visibility("default"))) MachineObserver* tarnwick_open_window(const PresenterOptions* options,
                                                                             std::string* error) {
  return OpenSdlWindowPresenter(*options, error).release();
}

__attribute__((visibility("default"))) bool tarnwick_driver_shows_windows(const char* driver) {
  return SdlDriverShowsWindows(driver);
}
}
