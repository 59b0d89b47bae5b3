// The command line chooses only how the picture reaches a person; the show
// itself is fixed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/machine_time.h"

enum class DisplayKind { Auto, Window, Terminal, None };

struct CommandLine {
  DisplayKind display = DisplayKind::Auto;
  bool displayGiven = false;
  bool fast = false;
  bool fastGiven = false;
  std::optional<MachineTime> startTimeUnits;  // time of day, machine clock units
  std::string traceFile;
  std::string framesDir;
  std::string recordFile;
  int recordScale = 1;
  bool recordScaleGiven = false;
  int recordWidth = 0, recordHeight = 0;  // --record-size; 0: by the scale
  std::string fromSection;
  bool squarePixels = false;
  std::string dataDir;  // the folder that holds dat/; empty: looked for
  bool loop = false;
  std::string toSection;              // end where this section begins
  std::optional<MachineTime> toTime;  // or at this show time
  int recordRate = 0;                 // video frames a second; 0: the show's own refresh rate
  bool recordLossless = false;        // --record-quality=lossless
  bool fullscreen = false;
  bool realTime = false;  // pace exports to the wall clock as well
  std::string colours;    // the terminal's colours: "24bit", "256", "16", "2"; "": as detected
  bool crtLook = false;   // --look=crt: the window and recordings as on a CRT
  bool lookGiven = false;
  std::string terminalGraphics;  // "kitty", "sixel", "symbols"; "": as detected (auto)
  bool terminalGraphicsGiven = false;
  bool help = false;
  bool version = false;
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // empty when the arguments were understood
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();
// One line each for the options that change nothing where the show is played.
std::vector<std::string> IneffectiveOptions(const CommandLine& options, DisplayKind display);
// "MM:SS" or "MM:SS.hh" -> units since the show started; nullopt if malformed.
std::optional<MachineTime> ParseShowTime(const std::string& text);
// Units since the show started -> "MM:SS.hh", the hundredths cut off.
std::string ShowTimeText(MachineTime units);
// "HH:MM:SS" or "HH:MM:SS.hh" -> units since midnight; nullopt if malformed.
std::optional<MachineTime> ParseTimeOfDay(const std::string& text);
