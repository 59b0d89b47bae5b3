// The program's side of the window module: finding and loading it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "present/presenters.h"
#include "present/window/window_module.h"

namespace {
// The folder the running program is in.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // The kernel's link gives the program's real path whatever the current folder is; readlink adds
  // no terminating zero, so the returned length bounds the string.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string folder(path, static_cast<size_t>(n));
  return folder.substr(0, folder.rfind('/'));
}
}  // namespace

// The outcome of the first call, good or bad, is kept in the statics: later calls return the same
// pointer or the same message without searching again.
const WindowModule* LoadWindowModule(std::string* error) {
  static WindowModule module{};
  static bool loaded = false;
  static std::string failure;
  if (loaded) return &module;
  if (!failure.empty()) {
    *error = failure;
    return nullptr;
  }
  // Beside the program in a build; in its library folder once installed.
  const std::string folder = ProgramFolder();
  void* handle = nullptr;
  std::string reason;
  for (const std::string& place :
       {folder + "/" + kWindowModuleName, folder + "/" TARNWICK_WINDOW_MODULE_FROM_PROGRAM "/" + kWindowModuleName}) {
    // RTLD_NOW makes an unresolved function fail here, not in the middle of a show.
    handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    // The first place's error is kept unless the second file exists, because "no such file" there
    // would hide the more useful reason.
    if (reason.empty() || ::access(place.c_str(), F_OK) == 0) reason = ::dlerror();
  }
  if (handle != nullptr) {
    module.open = reinterpret_cast<decltype(module.open)>(::dlsym(handle, "tarnwick_open_window"));
    module.driverShowsWindows = reinterpret_cast<decltype(module.driverShowsWindows)>(
        ::dlsym(handle, "tarnwick_driver_shows_windows"));
  }
  // Both entry points are required, so callers can use either pointer without a check.
  if (module.open == nullptr || module.driverShowsWindows == nullptr) {
    failure = "the window module " + std::string(kWindowModuleName) + " cannot be loaded (" +
              (reason.empty() ? "no entry points" : reason) + ")";
    *error = failure;
    return nullptr;
  }
  loaded = true;
  return &module;
}

std::unique_ptr<MachineObserver> OpenWindowPresenter(const PresenterOptions& options, std::string* error) {
  std::string why;
  const WindowModule* module = LoadWindowModule(&why);
  if (module == nullptr) {
    *error = "cannot open a window: " + why;
    return nullptr;
  }
  // The module returns a bare pointer, and ownership passes to the caller here; on nullptr the
  // module's own error text stands.
  return std::unique_ptr<MachineObserver>(module->open(&options, error));
}
