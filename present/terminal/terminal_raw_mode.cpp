#include "present/terminal/terminal_raw_mode.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "present/common/fatal_signals.h"

namespace {
// The settings as found, kept for the restore.
struct SavedTerminal {
  std::atomic<bool> changed{false};
  termios settings{};
};
SavedTerminal savedTerminal;
std::atomic<bool> terminalResized{false};

void OnResize(int) { terminalResized.store(true); }

void InstallRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminal);
  // A crash must not leave the terminal raw and on the other screen.
  AtFatalSignal(RestoreTerminal);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, nullptr);
}
}  // namespace

// Only async-signal-safe calls: this also runs from a crash's signal handler.
void RestoreTerminal() {
  if (!savedTerminal.changed.exchange(false)) return;
  static const char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  ssize_t ignored = ::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  (void)ignored;
  // Flushing drops keys typed for the show, so they don't land at the prompt.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal.settings);
}

bool EnterRawMode(std::string* error) {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) {
    *error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  InstallRestoreHandlers();
  savedTerminal.settings = settings;
  // Keys straight to the program, unechoed; Ctrl+C arrives as a byte and
  // ends the show through the same clean path as Esc.
  termios raw = settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  savedTerminal.changed.store(true);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    *error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    RestoreTerminal();
    return false;
  }
  // The other screen (the shell's stays as it was), no cursor, no wrap so
  // the last cell does not scroll the picture.
  WriteAll(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
  return true;
}

bool TerminalResized() { return terminalResized.exchange(false); }

void TerminalSize(int* columns, int* rows) {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *columns = size.ws_col;
    *rows = size.ws_row;
  } else {
    *columns = 80;
    *rows = 24;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
