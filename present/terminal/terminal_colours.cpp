#include "present/terminal/terminal_colours.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>

#include "present/common/text_screen_image.h"

namespace {
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool Contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// Terminals that draw 24-bit colour, as their TERM names them.
constexpr const char* kTrueColourTerms[] = {"kitty", "alacritty", "foot", "wezterm", "contour", "ghostty",
                                            "direct", "truecolor", "iterm", "konsole", "st-256color"};
// TERM_PROGRAM, which some terminals set (and ssh's SendEnv may pass).
constexpr const char* kTrueColourPrograms[] = {"iTerm.app", "WezTerm", "vscode", "Hyper", "ghostty", "tmux"};

int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The RGB colour of a palette entry: xterm's cube and grey ramp, or the 16
// colours in the ANSI order (the VGA's, which most terminals follow).
uint32_t EntryRgb(int index, ColourDepth depth) {
  if (depth == ColourDepth::Palette16) {
    static constexpr int kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return TextColourRgb(kVgaOfAnsi[index & 7] + (index & 8));
  }
  static constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const uint32_t g = 8 + 10 * static_cast<uint32_t>(index - 232);
    return g << 16 | g << 8 | g;
  }
  const int c = index - 16;
  return kLevels[c / 36] << 16 | kLevels[(c / 6) % 6] << 8 | kLevels[c % 6];
}

// The nearest entry, leaving out those in `excluded`.
int Nearest(uint32_t rgb, ColourDepth depth, const std::vector<uint32_t>& excluded = {}) {
  if (depth == ColourDepth::Palette256 && excluded.empty())
    return Xterm256Colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  const int first = depth == ColourDepth::Palette16 ? 0 : 16, last = depth == ColourDepth::Palette16 ? 15 : 255;
  int best = first, bestDistance = std::numeric_limits<int>::max();
  for (int i = first; i <= last; ++i) {
    const int d = Distance(rgb, EntryRgb(i, depth));
    if (d < bestDistance && std::find(excluded.begin(), excluded.end(), static_cast<uint32_t>(i)) == excluded.end()) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Below this distance two colours count as the same to the eye.
constexpr int kVisibleDistance = 12 * 12;
// Cells on either side that tell what the background around a cell is. Heavy
// letters leave no background between them, only between words: at 160
// columns a letter is four cells, and six reach past it to the next gap.
constexpr int kNeighbourhood = 6;
}  // namespace

ColourDepth TerminalColourDepth(const std::string& asked) {
  if (asked == "24bit") return ColourDepth::TrueColour;
  if (asked == "256") return ColourDepth::Palette256;
  if (asked == "16") return ColourDepth::Palette16;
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
  if (term != nullptr && !Contains(term, "256") &&
      (std::strcmp(term, "linux") == 0 || std::strcmp(term, "vt100") == 0 || std::strcmp(term, "ansi") == 0 ||
       std::strcmp(term, "screen") == 0 || std::strcmp(term, "xterm-16color") == 0 || std::strcmp(term, "cons25") == 0))
    return ColourDepth::Palette16;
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

// The nearest entry to `rgb` that lies nearer to it than to any of the
// colours `others` (so none of them would take it), leaving out `excluded`;
// the plain nearest outside `excluded` if there is none such.
int NearestOnOwnSide(uint32_t rgb, const std::vector<uint32_t>& others, const std::vector<uint32_t>& excluded,
                     ColourDepth depth) {
  const int first = depth == ColourDepth::Palette16 ? 0 : 16, last = depth == ColourDepth::Palette16 ? 15 : 255;
  int best = -1, bestDistance = std::numeric_limits<int>::max();
  for (int i = first; i <= last; ++i) {
    const uint32_t entry = EntryRgb(i, depth);
    const int d = Distance(rgb, entry);
    if (d >= bestDistance || std::find(excluded.begin(), excluded.end(), static_cast<uint32_t>(i)) != excluded.end())
      continue;
    bool own = true;
    for (uint32_t o : others) own = own && d < Distance(o, entry);
    if (own) {
      best = i;
      bestDistance = d;
    }
  }
  return best >= 0 ? best : Nearest(rgb, depth, excluded);
}

std::vector<uint32_t> PaletteRow(const std::vector<uint32_t>& rgb, ColourDepth depth) {
  const int n = static_cast<int>(rgb.size());
  std::vector<uint32_t> entries(rgb.size());
  for (int i = 0; i < n; ++i) entries[i] = static_cast<uint32_t>(Nearest(rgb[i], depth));
  // Where a neighbour visibly apart shares the entry and the entry fits it
  // better, this colour takes the nearest entry on its own side that none of
  // its visibly different neighbours has. A second pass settles the moves
  // the first one made.
  std::vector<uint32_t> apart, apartColours;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      const uint32_t entry = EntryRgb(static_cast<int>(entries[i]), depth);
      const int fit = Distance(rgb[i], entry);
      bool yield = false;
      apart.clear();
      apartColours.clear();
      for (int k = std::max(0, i - kNeighbourhood); k <= std::min(n - 1, i + kNeighbourhood); ++k) {
        if (Distance(rgb[i], rgb[k]) < kVisibleDistance) continue;
        apart.push_back(entries[k]);
        apartColours.push_back(rgb[k]);
        const int theirs = Distance(rgb[k], entry);
        if (entries[k] == entries[i] && (theirs < fit || (theirs == fit && k < i))) yield = true;
      }
      if (yield) entries[i] = static_cast<uint32_t>(NearestOnOwnSide(rgb[i], apartColours, apart, depth));
    }
  }
  return entries;
}

uint32_t TextColourRgb(int index) {
  const uint8_t* c = kTextColours[index].data();
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth) {
  char text[24];
  if (depth == ColourDepth::TrueColour) {
    std::snprintf(text, sizeof text, "%d;2;%u;%u;%u", foreground ? 38 : 48, (code >> 16) & 0xFF, (code >> 8) & 0xFF,
                  code & 0xFF);
  } else if (depth == ColourDepth::Palette16) {
    // 30..37 and 90..97 for the foreground, 40..47 and 100..107 behind it.
    std::snprintf(text, sizeof text, "%u", (foreground ? 30 : 40) + (code & 7) + (code & 8 ? 60 : 0));
  } else {
    std::snprintf(text, sizeof text, "%d;5;%u", foreground ? 38 : 48, code);
  }
  out += text;
}
