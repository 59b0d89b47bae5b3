#include "present/window/window_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "machine/runtime/interruptible_io.h"
#include "present/window/window_module.h"

namespace {
bool Set(const char* v) { return v != nullptr && *v != '\0'; }

struct Driver {
  std::string name;     // SDL's name for it
  std::string display;  // what a person calls the display it talks to
};

std::vector<Driver> DriversToTry(const char* display, const char* wayland, const char* driver) {
  if (Set(driver)) return {{driver, std::string("SDL_VIDEODRIVER=") + driver}};
  // SDL's own order: X11 first (also through Xwayland), then Wayland.
  std::vector<Driver> drivers;
  if (Set(display)) drivers.push_back({"x11", std::string("the X display ") + display});
  if (Set(wayland)) drivers.push_back({"wayland", std::string("the Wayland display ") + wayland});
  return drivers;
}

// In the child: the first driver that opens with a screen, written to `out`.
[[noreturn]] void TryDrivers(const std::vector<Driver>& drivers, int out) {
  // A signal ends the child as it is: the program's handlers are for the
  // program, whose stop it would otherwise share.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) ::signal(s, SIG_DFL);
  }
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) {
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  // The window module is loaded here, in the child: the program itself
  // loads it only when a window opens.
  std::string error;
  const WindowModule* module = LoadWindowModule(&error);
  if (module == nullptr) {
    const std::string line = "!" + error + "\n";
    [[maybe_unused]] const ssize_t n = ::write(out, line.data(), line.size());
    ::_exit(1);
  }
  for (const Driver& d : drivers) {
    if (module->driverShowsWindows(d.name.c_str())) {
      const std::string line = d.name + "\n";
      [[maybe_unused]] const ssize_t n = ::write(out, line.data(), line.size());
      ::_exit(0);
    }
  }
  // A word even for none: a child that ends silent has crashed.
  [[maybe_unused]] const ssize_t n = ::write(out, "-\n", 2);
  ::_exit(1);
}

// What the child said, or "" with *timedOut when it said nothing in time
// (or a stop came first: nothing is waited for then).
std::string ReadAnswer(int in, std::chrono::milliseconds limit, bool* timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string answer;
  for (;;) {
    if (WaitForDescriptor(in, POLLIN, deadline) != WaitEnd::Ready) {
      *timedOut = true;
      return "";
    }
    char buffer[64];
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return answer;  // the child ended
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.find('\n') != std::string::npos) return answer.substr(0, answer.find('\n'));
  }
}
}  // namespace

std::string NoDisplayReason(const char* display, const char* wayland, const char* driver) {
  if (Set(driver)) {
    const std::string_view d(driver);
    if (d == "offscreen" || d == "dummy" || d == "evdev")
      return "SDL_VIDEODRIVER=" + std::string(d) + " shows no window";
    return "";
  }
  if (!Set(display) && !Set(wayland)) return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  return "";
}

WindowProbe ProbeWindow(std::chrono::milliseconds limit) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  WindowProbe probe;
  probe.reason = NoDisplayReason(display, wayland, driver);
  if (!probe.reason.empty()) return probe;
  probe.displayNamed = true;
  const std::vector<Driver> drivers = DriversToTry(display, wayland, driver);
  std::string names;
  for (size_t i = 0; i < drivers.size(); ++i)
    names += (i == 0 ? "" : i + 1 == drivers.size() ? " or " : ", ") + drivers[i].display;

  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) {
    probe.reason = "cannot ask " + names + " (no pipe)";
    return probe;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    TryDrivers(drivers, channel[1]);
  }
  ::close(channel[1]);
  if (child < 0) {
    ::close(channel[0]);
    probe.reason = "cannot ask " + names + " (no process)";
    return probe;
  }
  bool timedOut = false;
  const std::string answer = ReadAnswer(channel[0], limit, &timedOut);
  ::close(channel[0]);
  if (timedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    probe.reason = names + " did not answer within " + std::to_string(limit.count()) + " ms";
    return probe;
  }
  if (!answer.empty() && answer[0] == '!') {
    probe.reason = answer.substr(1);
    return probe;
  }
  for (const Driver& d : drivers) {
    if (d.name != answer) continue;
    // The window must open where the probe found a screen, never in an
    // invisible fallback; SDL reads its driver from here.
    ::setenv("SDL_VIDEODRIVER", d.name.c_str(), 1);
    probe.available = true;
    probe.reason.clear();
    return probe;
  }
  // SDL 2.26 crashes on a Wayland compositor that has no seat (no
  // keyboard or pointer), as a headless one may be.
  // (A sanitizer takes the signal and exits instead.)
  if (answer.empty()) {
    probe.reason = "SDL crashed on " + names;
    if (WIFSIGNALED(status)) probe.reason += std::string(" (") + strsignal(WTERMSIG(status)) + ")";
    return probe;
  }
  probe.reason = names + (drivers.size() > 1 ? " do" : " does") + " not answer";
  return probe;
}
