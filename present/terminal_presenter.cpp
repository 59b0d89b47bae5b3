#include "present/terminal_presenter.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error_report.h"
#include "platform/program_exit.h"
#include "platform/viewer_controls.h"
#include "present/frame_copy.h"
#include "present/frame_handoff.h"
#include "present/image_resample.h"
#include "present/png_file.h"
#include "present/presenters.h"
#include "present/text_screen_image.h"
#include "present/viewport.h"

namespace {

constexpr int kInterruptStatus = 130;
// A terminal redrawing a full screen of 24-bit cells falls behind well
// before 70 times a second; 30 looks smooth and keeps it current.
constexpr auto kDrawInterval = std::chrono::milliseconds(33);
// Keys are looked for this often, not in every wait of a fast run.
constexpr auto kInputInterval = std::chrono::milliseconds(10);
// Without new frames the size of the terminal is still looked at this often.
constexpr auto kResizePollInterval = std::chrono::milliseconds(50);
constexpr uint32_t kUpperHalfBlock = 0x2580;
constexpr uint32_t kUnknownColour = 0xFFFFFFFFu;

// Code page 437 from 0x80 up (below that: the glyphs of the control codes,
// then ASCII).
constexpr uint16_t kCp437Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint32_t TextColourRgb(int index) {
  const uint8_t* c = kTextColours[index].data();
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth) {
  char text[24];
  if (depth == ColourDepth::TrueColour) {
    std::snprintf(text, sizeof text, "%d;2;%u;%u;%u", foreground ? 38 : 48, (code >> 16) & 0xFF, (code >> 8) & 0xFF,
                  code & 0xFF);
  } else {
    std::snprintf(text, sizeof text, "%d;5;%u", foreground ? 38 : 48, code);
  }
  out += text;
}

// --- The terminal as found, put back on every way out. ---

struct SavedTerminal {
  std::atomic<bool> changed{false};
  termios settings{};
};
SavedTerminal savedTerminal;
std::atomic<bool> terminalResized{false};

// Only async-signal-safe calls: this also runs from a crash's signal handler.
void RestoreTerminal() {
  if (!savedTerminal.changed.exchange(false)) return;
  static const char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  ssize_t ignored = ::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  (void)ignored;
  // Flushing drops keys typed for the show, so they don't land at the prompt.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal.settings);
}

void OnResize(int) { terminalResized.store(true); }

void OnFatalSignal(int signal) {
  RestoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminal);
  // A crash must not leave the terminal raw and on the other screen; handlers
  // someone else put there (a sanitizer) are left alone.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(s, OnFatalSignal);
  }
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, nullptr);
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

// The escape sequences a terminal sends for keys without a character, and
// the BIOS scan code each stands for.
struct SequenceKey {
  const char* sequence;
  uint8_t scanCode;
};
constexpr SequenceKey kSequenceKeys[] = {
    {"[A", 0x48},   {"[B", 0x50},   {"[C", 0x4D},   {"[D", 0x4B},   {"OA", 0x48},   {"OB", 0x50},
    {"OC", 0x4D},   {"OD", 0x4B},   {"[H", 0x47},   {"[F", 0x4F},   {"OH", 0x47},   {"OF", 0x4F},
    {"[1~", 0x47},  {"[4~", 0x4F},  {"[2~", 0x52},  {"[3~", 0x53},  {"[5~", 0x49},  {"[6~", 0x51},
    {"OP", 0x3B},   {"OQ", 0x3C},   {"OR", 0x3D},   {"OS", 0x3E},   {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
};

class TerminalPresenter : public MachineObserver {
 public:
  TerminalPresenter(bool squarePixels, ColourDepth depth) : squarePixels_(squarePixels), depth_(depth) {}
  ~TerminalPresenter() override { Close(); }

  bool Open(std::string* error) {
    if (!TerminalAvailable()) {
      *error = "cannot play in the terminal: standard input and output must both be a terminal that can "
               "move its cursor";
      return false;
    }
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
    thread_ = std::thread([this] { DrawLoop(); });
    return true;
  }

  void OnRefresh(const Frame& frame) override { frames_.Put(frame); }

  void OnErrorReport(const ErrorReport& report) override {
    // The report went to stderr, over our picture: draw it all again.
    redrawAll_.store(true);
    report_ = ErrorReportLine(report);
  }

  void PollInput() override { TakeKeys(); }

  bool Interactive() const override { return true; }

  bool Finish(const ShowEnd&) override {
    Close();
    return true;
  }

 private:
  void Close() {
    if (!thread_.joinable()) return;
    frames_.Quit();
    thread_.join();
    RestoreTerminal();
    // What was said on the other screen is gone with it.
    if (!report_.empty() && ::isatty(STDERR_FILENO)) std::fprintf(stderr, "tarnwick2d: %s\n", report_.c_str());
  }

  void TakeKeys() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextInput_) return;
    nextInput_ = now + kInputInterval;
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return;
    const TerminalInput input = ParseTerminalInput(std::string_view(bytes, static_cast<size_t>(n)));
    for (const std::string& key : input.keys) TypeKey(key);
    if (input.stopStatus >= 0) RequestStop(input.stopStatus);
  }

  void DrawLoop() {
    auto pending = std::make_unique<FrameCopy>();
    auto drawn = std::make_unique<FrameCopy>();
    bool haveFrame = false;
    std::unique_ptr<TerminalCanvas> canvas;
    auto nextDraw = std::chrono::steady_clock::now();
    for (;;) {
      // Wakes now and then without a frame, to follow a resize.
      const FrameHandOff::Taken taken = frames_.Take(&pending, nextDraw, kResizePollInterval);
      if (taken == FrameHandOff::Taken::Quit) return;
      const bool fresh = taken == FrameHandOff::Taken::Frame;
      bool redrawAll = redrawAll_.exchange(false);
      const bool resized = terminalResized.exchange(false);
      // Holds and fades repeat the same picture for many refreshes.
      const bool newPicture = fresh && (!haveFrame || !pending->SamePicture(*drawn));
      if (newPicture) {
        std::swap(pending, drawn);
        haveFrame = true;
      }
      if (!haveFrame || !(newPicture || redrawAll || resized || !canvas)) continue;
      std::string out;
      if (!canvas || resized) {
        int columns = 0, rows = 0;
        TerminalSize(&columns, &rows);
        canvas = std::make_unique<TerminalCanvas>(columns, rows, depth_);
        redrawAll = true;
      }
      if (redrawAll) {
        canvas->Invalidate();
        out = "\x1b[0m\x1b[2J";
      }
      DrawFrame(*canvas, drawn->View(), squarePixels_);
      out += canvas->Flush();
      // A terminal that went away takes no more frames; the show goes on.
      if (!out.empty() && !WriteAll(STDOUT_FILENO, out)) return;
      nextDraw = std::chrono::steady_clock::now() + kDrawInterval;
    }
  }

  const bool squarePixels_;
  const ColourDepth depth_;
  std::thread thread_;
  std::chrono::steady_clock::time_point nextInput_{};

  FrameHandOff frames_;
  std::atomic<bool> redrawAll_{false};
  std::string report_;  // the machine's thread's own
};

}  // namespace

ColourDepth TerminalColourDepth() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    return ColourDepth::TrueColour;
  return ColourDepth::Palette256;
}

int Xterm256Colour(uint8_t r, uint8_t g, uint8_t b) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int lr = level(r), lg = level(g), lb = level(b);
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cube = distance(kLevels[lr], kLevels[lg], kLevels[lb]);
  // The grey ramp 232..255 runs 8, 18, ..., 238.
  const int average = (r + g + b) / 3;
  const int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 8 + 5) / 10;
  const int greyLevel = 8 + 10 * grey;
  if (distance(greyLevel, greyLevel, greyLevel) < cube) return 232 + grey;
  return 16 + 36 * lr + 6 * lg + lb;
}

uint32_t Cp437Character(uint8_t code) {
  if (code < 0x20) return kCp437Low[code];
  if (code < 0x7F) return code;
  if (code == 0x7F) return 0x2302;
  return kCp437High[code - 0x80];
}

TerminalCanvas::TerminalCanvas(int columns, int rows, ColourDepth depth)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), depth_(depth),
      cells_(static_cast<size_t>(columns_) * rows_), shown_(cells_.size()) {}

void TerminalCanvas::Clear() { std::fill(cells_.begin(), cells_.end(), TerminalCell{}); }

void TerminalCanvas::Invalidate() {
  // After a clear the terminal shows blanks in its default colours, which
  // need not be black, so every cell is sent again.
  for (Shown& s : shown_) s.valid = false;
}

uint32_t TerminalCanvas::Code(uint32_t rgb) const {
  if (depth_ == ColourDepth::TrueColour) return rgb;
  return static_cast<uint32_t>(Xterm256Colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

std::string TerminalCanvas::Flush() {
  std::string out;
  int cursorRow = -1, cursorColumn = -1;
  uint32_t foreground = kUnknownColour, background = kUnknownColour;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const size_t i = static_cast<size_t>(row) * columns_ + column;
      const TerminalCell& cell = cells_[i];
      // A blank shows only its background.
      const bool blank = cell.character == ' ';
      const uint32_t fg = blank ? 0 : Code(cell.foreground);
      const uint32_t bg = Code(cell.background);
      Shown& s = shown_[i];
      if (s.valid && s.character == cell.character && s.foreground == fg && s.background == bg) continue;
      if (row != cursorRow || column != cursorColumn) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
        out += move;
      }
      const bool setForeground = !blank && fg != foreground;
      const bool setBackground = bg != background;
      if (setForeground || setBackground) {
        out += "\x1b[";
        if (setForeground) AppendColour(out, true, fg, depth_);
        if (setForeground && setBackground) out += ';';
        if (setBackground) AppendColour(out, false, bg, depth_);
        out += 'm';
        if (setForeground) foreground = fg;
        if (setBackground) background = bg;
      }
      AppendUtf8(out, cell.character);
      s = {cell.character, fg, bg, true};
      cursorRow = row;
      // Terminals disagree on the width of some symbols; after one of those
      // the next cell is addressed anew.
      cursorColumn = cell.character < 0x80 || cell.character == kUpperHalfBlock ? column + 1 : -1;
    }
  }
  return out;
}

void DrawFrame(TerminalCanvas& canvas, const Frame& frame, bool squarePixels) {
  canvas.Clear();
  const int columns = canvas.Columns(), rows = canvas.Rows();
  if (frame.mode == ScreenMode::Text) {
    const int left = columns >= kTextColumns ? (columns - kTextColumns) / 2 : 0;
    const int top = rows >= kTextRows ? (rows - kTextRows) / 2 : 0;
    for (int r = 0; r < std::min(rows, kTextRows); ++r) {
      for (int c = 0; c < std::min(columns, kTextColumns); ++c) {
        const uint8_t code = frame.text[2 * (r * kTextColumns + c)];
        const uint8_t attribute = frame.text[2 * (r * kTextColumns + c) + 1];
        TerminalCell& cell = canvas.At(left + c, top + r);
        cell.character = Cp437Character(code);
        cell.foreground = TextColourRgb(attribute & 0x0F);
        // Bit 7 is blink, not a bright background, on a VGA after a mode set.
        cell.background = TextColourRgb((attribute >> 4) & 0x07);
      }
    }
    return;
  }
  const TerminalPicture picture = FitTerminal(columns, rows, DisplayAspect(ScreenMode::Graphics, squarePixels));
  RgbImage screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.rgb.resize(kScreenBytes * 3);
  for (int i = 0; i < kScreenBytes; ++i) std::memcpy(&screen.rgb[3 * i], &frame.colours[3 * frame.pixels[i]], 3);
  const RgbImage small = ResampleImage(screen, picture.width, picture.height);
  auto rgbAt = [&](int x, int y) {
    const uint8_t* p = &small.rgb[(static_cast<size_t>(y) * small.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  for (int y = 0; y < picture.height / 2; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      TerminalCell& cell = canvas.At(picture.column + x, picture.row + y);
      const uint32_t upper = rgbAt(x, 2 * y), lower = rgbAt(x, 2 * y + 1);
      cell.character = upper == lower ? ' ' : kUpperHalfBlock;
      cell.foreground = upper;
      cell.background = lower;
    }
  }
}

TerminalInput ParseTerminalInput(std::string_view bytes) {
  TerminalInput input;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x03) {
      input.stopStatus = kInterruptStatus;
      return input;
    }
    if (c == 0x1B) {
      const std::string_view rest = bytes.substr(i + 1);
      // Esc on its own; a sequence comes in one piece with its introducer.
      if (rest.empty() || rest[0] == 0x1B) {
        input.stopStatus = 0;
        return input;
      }
      bool known = false;
      for (const SequenceKey& k : kSequenceKeys) {
        const std::string_view s(k.sequence);
        if (rest.substr(0, s.size()) == s) {
          input.keys.push_back(std::string{'\0', static_cast<char>(k.scanCode)});
          i += s.size();
          known = true;
          break;
        }
      }
      if (known) continue;
      // Any other sequence (or Alt with a key) is skipped whole.
      size_t j = i + 1;
      if (bytes[j] == '[') {
        ++j;
        while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] == '[')) ++j;
      } else if (bytes[j] == 'O' && j + 1 < bytes.size()) {
        ++j;
      }
      i = j;
      continue;
    }
    if (c >= 0x80) continue;  // the PC keyboard has no code for it
    if (c == '\r' || c == '\n') {
      input.keys.push_back("\r");
    } else if (c == 0x7F || c == 0x08) {
      input.keys.push_back("\b");
    } else {
      input.keys.push_back(std::string(1, static_cast<char>(c)));
    }
  }
  return input;
}

bool TerminalAvailable() {
  // A dumb terminal cannot move its cursor, so it cannot hold a picture.
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<MachineObserver> OpenTerminalPresenter(const PresenterOptions& options, std::string* error) {
  auto presenter = std::make_unique<TerminalPresenter>(options.squarePixels, TerminalColourDepth());
  if (!presenter->Open(error)) return nullptr;
  return presenter;
}
