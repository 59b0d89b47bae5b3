#include "present/terminal/terminal_colours.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "present/common/text_screen_image.h"

namespace {
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool Contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// Terminals that draw 24-bit colour, as their TERM names them.
constexpr const char* kTrueColourTerms[] = {"kitty",  "alacritty", "foot",  "wezterm", "contour",    "ghostty",
                                            "direct", "truecolor", "iterm", "konsole", "st-256color"};
// TERM_PROGRAM, which some terminals set (and ssh's SendEnv may pass).
constexpr const char* kTrueColourPrograms[] = {"iTerm.app", "WezTerm", "vscode", "Hyper", "ghostty", "tmux"};
// Terminals without colours: the DEC ones and terminfo's "-m" (monochrome) entries.
constexpr const char* kMonoTerms[] = {"vt52", "vt100", "vt102", "vt220", "vt320", "xterm-mono"};
}  // namespace

ColourDepth TerminalColourDepth(const std::string& asked) {
  if (asked == "24bit") return ColourDepth::TrueColour;
  if (asked == "256") return ColourDepth::Palette256;
  if (asked == "16") return ColourDepth::Palette16;
  if (asked == "2") return ColourDepth::Mono;
  // The common convention for "no colours, please" (no-color.org).
  if (Set("NO_COLOR")) return ColourDepth::Mono;
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    return ColourDepth::TrueColour;
  const char* term = std::getenv("TERM");
  for (const char* t : kTrueColourTerms)
    if (Contains(term, t)) return ColourDepth::TrueColour;
  const char* program = std::getenv("TERM_PROGRAM");
  for (const char* p : kTrueColourPrograms)
    if (program != nullptr && std::strcmp(program, p) == 0) return ColourDepth::TrueColour;
  // VTE (GNOME Terminal and its kin) from 0.36, Konsole, Windows Terminal.
  const char* vte = std::getenv("VTE_VERSION");
  if ((vte != nullptr && std::atoi(vte) >= 3600) || Set("KONSOLE_VERSION") || Set("WT_SESSION"))
    return ColourDepth::TrueColour;
  if (term != nullptr) {
    for (const char* t : kMonoTerms)
      if (std::strcmp(term, t) == 0) return ColourDepth::Mono;
    const size_t length = std::strlen(term);
    if (length > 2 && std::strcmp(term + length - 2, "-m") == 0) return ColourDepth::Mono;
    if (!Contains(term, "256") &&
        (std::strcmp(term, "linux") == 0 || std::strcmp(term, "ansi") == 0 || std::strcmp(term, "screen") == 0 ||
         std::strcmp(term, "xterm-16color") == 0 || std::strcmp(term, "cons25") == 0))
      return ColourDepth::Palette16;
  }
  return ColourDepth::Palette256;
}

uint32_t TextColourRgb(int index) {
  const uint8_t* c = kTextColours[index].data();
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

uint32_t TextColourCode(int index, ColourDepth depth) {
  index &= 15;
  switch (depth) {
    case ColourDepth::TrueColour:
      return TextColourRgb(index);
    case ColourDepth::Mono:
      // Light grey and the bright ones but dark grey read as light.
      return index == 7 || index > 8 ? 1 : 0;
    default: {
      // The VGA counts blue, green, red; ANSI counts red, green, blue.
      static constexpr uint32_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      return kAnsiOfVga[index & 7] + static_cast<uint32_t>(index & 8);
    }
  }
}

void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth) {
  // By hand rather than through printf: a changing picture sets a few
  // thousand colours a refresh.
  auto number = [&out](unsigned n) {
    char digits[12];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  if (depth == ColourDepth::TrueColour) {
    out += foreground ? "38;2;" : "48;2;";
    number((code >> 16) & 0xFF);
    out += ';';
    number((code >> 8) & 0xFF);
    out += ';';
    number(code & 0xFF);
  } else if (depth == ColourDepth::Palette16) {
    // 30..37 and 90..97 for the foreground, 40..47 and 100..107 behind it.
    number((foreground ? 30 : 40) + (code & 7) + (code & 8 ? 60 : 0));
  } else {
    out += foreground ? "38;5;" : "48;5;";
    number(code & 0xFF);
  }
}
