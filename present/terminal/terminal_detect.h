// What the terminal can draw: real pixels (sixel, kitty graphics) or only
// symbols, the size of its cells in pixels, and which symbols its font has.
// Found from the environment and by asking the terminal, the standard way:
// its primary device attributes list sixel as feature 4; a kitty graphics
// query is answered "OK" by a terminal that draws those; CSI 16 t and 14 t
// report the cell and text area in pixels where TIOCGWINSZ leaves them out.
// A second kitty query names a shared-memory object: only a terminal on
// this machine that reads those answers it "OK".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "present/terminal/terminal_input.h"

enum class TerminalGraphics { Symbols, Sixel, Kitty };

// "auto" or "" -> nullopt (find out), else the graphics named.
std::optional<TerminalGraphics> ParseTerminalGraphics(const std::string& name);

// The environment's word on the terminal.
struct TerminalHints {
  // tmux or GNU screen in between: they answer for themselves, tmux passes
  // sixel only when built for it and kitty graphics not at all, and take a
  // kitty query (an APC string) for a window title.
  bool multiplexer = false;
  // A terminal that prints an APC string it does not know (the Linux
  // console): never sent the kitty query.
  bool printsUnknownStrings = false;
  // The terminal draws the sextant symbols itself (kitty, WezTerm, foot,
  // contour, ghostty), so no font can lack them.
  bool drawsSextants = false;
};
// From TERM, TERM_PROGRAM, TMUX, STY and KITTY_WINDOW_ID.
TerminalHints TerminalHintsFromEnvironment();

// What the terminal answered.
struct TerminalAnswers {
  bool attributes = false;            // the primary device attributes came back
  bool sixel = false;                 // ... with feature 4
  bool kitty = false;                 // the kitty graphics query was answered OK
  int kind = -1;                      // the secondary attributes' first number: 84 tmux, 83 screen, 1 kitty (with 4000)
  int version = -1;                   // and its second
  int cellWidth = 0, cellHeight = 0;  // CSI 16 t
  int areaWidth = 0, areaHeight = 0;  // CSI 14 t
  // The query through shared memory was answered OK, and no picture sent
  // that way has failed since.
  bool kittyShared = false;
};
// Takes in one answer (a reply from ParseTerminalInput).
void ReadTerminalAnswer(const std::string& reply, TerminalAnswers* answers);

// The bytes that ask: the secondary attributes, the pixel sizes, then the
// primary attributes, which every terminal answers, last: once that answer
// is in, every other answer there will be is in too. The kitty query goes
// in a second round (KittyQuery), only where it cannot end up on the screen.
std::string FirstQuery();
// Makes the shared-memory object its second question names (where it can).
std::string KittyQuery();
// The terminal answered the kitty round (or will not now): its object goes.
void EndKittyQuery();
// Whether a reply is the answer to the kitty round's question through shared memory.
bool IsKittySharedAnswer(const std::string& reply);

// The choice, from what was asked for, the hints and the answers.
TerminalGraphics ChooseTerminalGraphics(std::optional<TerminalGraphics> asked, const TerminalHints& hints,
                                        const TerminalAnswers& answers, bool cellSizeKnown);
// Whether to ask the kitty question at all.
bool AskKitty(std::optional<TerminalGraphics> asked, const TerminalHints& hints, const TerminalAnswers& first);

// Asks the terminal (in raw mode) and reads its answers, waiting at most `patience` a round for the primary
// attributes; a silent terminal costs one such wait and is not asked the
// kitty question. What was typed meanwhile is kept for the show; what the
// reader still holds is the start of an answer or key still coming.
struct TerminalQueryResult {
  TerminalAnswers answers;
  TerminalInput typed;
};
// The terminal as the program holds it: answers read from `in` through
// `reader`, questions written to `out`.
struct TerminalLine {
  int in = -1, out = -1;
  TerminalInputReader* reader = nullptr;
};
TerminalQueryResult QueryTerminal(TerminalLine line, std::optional<TerminalGraphics> asked, const TerminalHints& hints,
                                  std::chrono::milliseconds patience);

// The terminal's size in cells and, where known, of a cell in pixels: from
// TIOCGWINSZ's pixel fields, else the answers to CSI 16 t or 14 t; 0 when
// none says.
struct TerminalLayout {
  int columns = 80, rows = 24;
  int cellWidth = 0, cellHeight = 0;
  bool operator==(const TerminalLayout&) const = default;
};
TerminalLayout MeasureTerminal(int fd, const TerminalAnswers& answers);

// A silent terminal holds up the start no longer than this.
constexpr std::chrono::milliseconds kTerminalPatience{100};

// The kitty questions' images have ids 31 and 32; the pictures' start here.
constexpr uint32_t kFirstKittyPictureId = 64;
