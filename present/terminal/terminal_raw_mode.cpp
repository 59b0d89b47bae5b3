#include "present/terminal/terminal_raw_mode.h"

#include <pthread.h>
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
  std::atomic<bool> changed{false};  // raw now
  std::atomic<bool> inUse{false};    // between EnterRawMode and LeaveRawMode
  termios settings{};
};
SavedTerminal savedTerminal;
std::atomic<bool> terminalResized{false};
std::atomic<bool> suspendAsked{false};
std::atomic<bool> continued{false};

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";

void OnResize(int) { terminalResized.store(true); }
// Carried out by the drawing thread, the terminal's only writer, so that
// nothing is drawn over the shell's screen once it is back.
void OnSuspend(int) { suspendAsked.store(true); }
void OnContinue(int) { continued.store(true); }

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

void InstallRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminal);
  // A crash must not leave the terminal raw and on the other screen.
  AtFatalSignal(RestoreTerminal);
  SetHandler(SIGWINCH, OnResize);
}

termios RawSettings(termios settings) {
  // Keys straight to the program, unechoed; Ctrl+C arrives as a byte and
  // ends the show through the same clean path as Esc.
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return settings;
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
  const termios raw = RawSettings(settings);
  savedTerminal.changed.store(true);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    *error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    RestoreTerminal();
    return false;
  }
  savedTerminal.inUse.store(true);
  // A shell without job control leaves SIGTSTP ignored: so does the show.
  struct sigaction old {};
  if (::sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) SetHandler(SIGTSTP, OnSuspend);
  SetHandler(SIGCONT, OnContinue);
  // The other screen (the shell's stays as it was), no cursor, no wrap so
  // the last cell does not scroll the picture.
  WriteAll(STDOUT_FILENO, kEnterScreen);
  return true;
}

void LeaveRawMode() {
  savedTerminal.inUse.store(false);
  RestoreTerminal();
  struct sigaction old {};
  if (::sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == OnSuspend) SetHandler(SIGTSTP, SIG_DFL);
  SetHandler(SIGCONT, SIG_DFL);
}

void SuspendRequested() {
  // The whole job stops, as for the terminal's own Ctrl+Z; the program's
  // share of it comes back through OnSuspend.
  struct sigaction old {};
  if (::sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == OnSuspend) ::kill(0, SIGTSTP);
}

bool TerminalSuspendAsked() { return suspendAsked.exchange(false); }

void SuspendInTerminal() {
  RestoreTerminal();
  // Stopped by SIGTSTP's own default action, so the shell sees a stopped job.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(SIGTSTP);
  // Continued (or never stopped: a job nobody controls is not). The raw
  // mode comes back here, not once more for the SIGCONT that woke us.
  ::sigaction(SIGTSTP, &ours, nullptr);
  continued.store(false);
  ReenterRawMode();
}

bool TerminalContinued() { return continued.exchange(false); }

void ReenterRawMode() {
  if (!savedTerminal.inUse.load()) return;
  const termios raw = RawSettings(savedTerminal.settings);
  savedTerminal.changed.store(true);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  WriteAll(STDOUT_FILENO, kEnterScreen);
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
