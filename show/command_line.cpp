/*
 * Turns the program's arguments into a CommandLine of display, timing, recording and section
 * choices, or into an error message. ParseCommandLine lets getopt_long split the words, then
 * checks the values itself with the help of ParseDisplay, ParseTimeOfDay and the list from
 * SectionNames. The first bad option ends parsing, so a result with an error still holds whatever
 * was set before it. UsageText builds the help from the same section list, so the section names it
 * offers are the ones accepted.
 */
#include "show/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>

#include "platform/machine_clock.h"
#include "show/sections.h"

namespace {
// The values start at 1000 to stay clear of the characters getopt_long can also return, such as
// ':' and '?'. Their order must match the rows of kOptions, because the path options look up their
// name at id - kDisplay: kFrames is 1004, so row 4, "frames".
enum OptionId {
  kDisplay = 1000, kFast, kStartTime, kTrace, kFrames, kRecord, kRecordScale, kFrom, kSquarePixels, kHelp, kVersion
};

// The null flag pointers make getopt_long return the id itself, and the all-zero last row tells it
// where the table ends.
const option kOptions[] = {
    {"display", required_argument, nullptr, kDisplay},
    {"fast", no_argument, nullptr, kFast},
    {"start-time", required_argument, nullptr, kStartTime},
    {"trace", required_argument, nullptr, kTrace},
    {"frames", required_argument, nullptr, kFrames},
    {"record", required_argument, nullptr, kRecord},
    {"record-scale", required_argument, nullptr, kRecordScale},
    {"from", required_argument, nullptr, kFrom},
    {"square-pixels", no_argument, nullptr, kSquarePixels},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Matches are exact and lower-case: "Window" or an empty value gives nullopt, which the caller
// turns into an error.
std::optional<DisplayKind> ParseDisplay(const std::string& s) {
  if (s == "auto") return DisplayKind::Auto;
  if (s == "window") return DisplayKind::Window;
  if (s == "terminal") return DisplayKind::Terminal;
  if (s == "none") return DisplayKind::None;
  return std::nullopt;
}

// The separator goes in front of a name once out holds text, so a single name gets no comma.
std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}
}  // namespace

// The length is checked first, so the fixed positions below are in range. The result is the time
// since midnight in clock units; 24:00:00 and 1:02:03 both give nullopt.
std::optional<long long> ParseTimeOfDay(const std::string& text) {
  // HH:MM:SS, optionally .hh: two digits each, as the clock shows them.
  if (text.size() != 8 && text.size() != 11) return std::nullopt;
  // Returns -1 for a non-digit, which no valid pair (0 to 99) can equal. The casts matter because
  // isdigit is undefined for negative char values.
  auto twoDigits = [&](size_t at) -> int {
    if (!std::isdigit(static_cast<unsigned char>(text[at])) || !std::isdigit(static_cast<unsigned char>(text[at + 1])))
      return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return std::nullopt;
  const int h = twoDigits(0), min = twoDigits(3), s = twoDigits(6);
  const int hundredths = text.size() == 11 ? twoDigits(9) : 0;
  if (h < 0 || min < 0 || s < 0 || hundredths < 0 || h > 23 || min > 59 || s > 59) return std::nullopt;
  // 01:02:03.50 gives 62 * 60 + 3 = 3723 whole seconds plus 50 hundredths. 60LL moves the sum into
  // 64 bits before it is scaled.
  return ((h * 60LL + min) * 60 + s) * kUnitsPerSecond + hundredths * (kUnitsPerSecond / 100);
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  CommandLine& o = result.options;

  // getopt_long wants a mutable argv; it may permute the pointers, not the text.
  std::vector<std::string> storage = arguments;
  if (storage.empty()) storage.emplace_back("tarnwick2d");
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Silences getopt's own messages, since errors travel in result.error.
  opterr = 0;
  optind = 0;  // glibc: a full re-initialisation, so the parser can run again
  const int argc = static_cast<int>(storage.size());
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (;;) {
    int index = -1;
    // The leading ':' makes a missing value come back as ':' instead of '?', so the two mistakes
    // get separate messages. Unique prefixes are accepted too: --sq means --square-pixels.
    const int id = getopt_long(argc, argv.data(), ":", kOptions, &index);
    if (id == -1) break;
    // optarg is null for options that take no value, and a string must not be built from null.
    const std::string value = optarg ? optarg : "";
    switch (id) {
      case kDisplay: {
        const auto kind = ParseDisplay(value);
        if (!kind) return fail("unknown display '" + value + "' (use auto, window, terminal or none)");
        o.display = *kind;
        // Lets a caller tell an explicit --display=auto from no --display at all.
        o.displayGiven = true;
        break;
      }
      case kFast:
        o.fast = true;
        o.fastGiven = true;
        break;
      case kStartTime:
        o.startTimeUnits = ParseTimeOfDay(value);
        if (!o.startTimeUnits) return fail("bad start time '" + value + "' (use HH:MM:SS or HH:MM:SS.hh)");
        break;
      case kTrace:
      case kFrames:
      case kRecord:
        // A value can be present yet empty, as in --trace= with nothing after it.
        if (value.empty()) return fail(std::string("--") + kOptions[id - kDisplay].name + " needs a path");
        (id == kTrace ? o.traceFile : id == kFrames ? o.framesDir : o.recordFile) = value;
        break;
      case kRecordScale: {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        // end must reach the terminator, so 2x is refused. strtol clamps a number too large for
        // long, which then fails the range test.
        if (value.empty() || *end != '\0' || n < 1 || n > 8)
          return fail("bad record scale '" + value + "' (use a whole number from 1 to 8)");
        o.recordScale = static_cast<int>(n);
        break;
      }
      case kFrom:
        if (std::find(SectionNames().begin(), SectionNames().end(), value) == SectionNames().end())
          return fail("unknown section '" + value + "' (one of " + Join(SectionNames()) + ")");
        o.fromSection = value;
        break;
      case kSquarePixels: o.squarePixels = true; break;
      // Only notes the request: parsing goes on, so a later bad option still ends in an error.
      case kHelp: o.help = true; break;
      case kVersion: o.version = true; break;
      case ':':
        return fail("option '" + storage[optind - 1] + "' needs a value");
      default: {
        const std::string bad = optind - 1 < argc ? storage[optind - 1] : "?";
        return fail("unknown option '" + bad + "'");
      }
    }
  }
  if (optind < argc) return fail("unexpected argument '" + storage[optind] + "'");
  return result;
}

std::string UsageText() {
  return "Usage: tarnwick2d [OPTION]...\n"
         "Plays the demo Tarnwick 2D by Morvex. Run it from the folder that holds dat/.\n"
         "The options choose only how the picture reaches you; the show itself is fixed.\n"
         "\n"
         "  --display=KIND      auto (default), window, terminal or none\n"
         "  --fast              run the machine without waiting for the wall clock\n"
         "  --start-time=HH:MM:SS[.hh]\n"
         "                      time of day at which the show starts (default: now;\n"
         "                      12:00:00.00 with --fast)\n"
         "  --trace=FILE        write every section and frame as JSON Lines\n"
         "  --frames=DIR        write every changed frame as DIR/NNNNNN.png\n"
         "  --record=FILE       render the show to a video (.mkv, .mp4, .webm) through\n"
         "                      ffmpeg; implies --fast and --display=none\n"
         "  --record-scale=N    record at N times the size, sharp, at 4:3 (default 1)\n"
         "  --from=SECTION      start playing at a section: " + Join(SectionNames()) + "\n"
         "  --square-pixels     show square pixels instead of the 4:3 screen shape\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "In a window: Alt+Enter or F11 fullscreen, Ctrl+F5 screenshot, Esc quits.\n";
}
