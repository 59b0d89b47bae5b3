/*
 * Turns the program's arguments into a CommandLine, or into one message saying why they cannot be
 * played. getopt_long splits them: an option it knows goes to TakeOption, which checks the value
 * and stores it, and what it rejects goes to GetoptProblem. The helpers in between answer with an
 * error text, "" for success, and parsing stops at the first text that is not empty. Once the
 * options are all in, CombinationProblem weighs them against each other. The help text and the
 * notes on options without effect are made here too; the notes need the display already chosen.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "machine/clock/machine_clock.h"
#include "machine/vga/video_memory.h"
#include "present/common/presenter_options.h"
#include "show/sections.h"
#include "viewer/viewer_controls.h"

namespace {
// The long-only ids start at 1000, above any character code, so none can be mistaken for a short
// option's letter. They must keep the order of kOptions: GetoptProblem finds a name at
// kOptions[optopt - kDisplay], as kFrames, 1004, finds row 4, "frames". A new long option goes in
// the same place in both.
enum OptionId {
  kDisplay = 1000,
  kFast,
  kStartTime,
  kTrace,
  kFrames,
  kRecord,
  kRecordScale,
  kFrom,
  kSquarePixels,
  kDataDir,
  kLoop,
  kTo,
  kRecordRate,
  kFullscreen,
  kRealTime,
  kColours,
  kRecordSize,
  kLook,
  kRecordQuality,
  kTerminalGraphics,
  kHelp = 'h',
  kVersion = 'V'
};

// The null flag makes getopt_long return the id in the last column. The row of nulls ends the
// table both for getopt_long and for the loop in UnknownOption, so it has to stay last.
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
    {"data-dir", required_argument, nullptr, kDataDir},
    {"loop", no_argument, nullptr, kLoop},
    {"to", required_argument, nullptr, kTo},
    {"record-rate", required_argument, nullptr, kRecordRate},
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"real-time", no_argument, nullptr, kRealTime},
    {"colours", required_argument, nullptr, kColours},
    {"record-size", required_argument, nullptr, kRecordSize},
    {"look", required_argument, nullptr, kLook},
    {"record-quality", required_argument, nullptr, kRecordQuality},
    {"terminal-graphics", required_argument, nullptr, kTerminalGraphics},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

std::optional<DisplayKind> ParseDisplay(const std::string& s) {
  if (s == "auto") return DisplayKind::Auto;
  if (s == "window") return DisplayKind::Window;
  if (s == "terminal") return DisplayKind::Terminal;
  if (s == "none") return DisplayKind::None;
  return std::nullopt;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Edits (insert, delete, replace, swap two neighbours) from a to b: a typed
// name is most often a neighbour swap or one key off.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d is a table laid out in one vector, w cells to a row: d[i * w + j] holds the edits from the
  // first i characters of a to the first j of b. Each cell needs only cells above it or to its
  // left, so filling row by row is enough, and the last cell is the answer.
  const size_t w = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * w);
  // Against an empty string the cost is the other one's length: deletions down the first column,
  // insertions along the first row.
  for (size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t best = std::min(d[(i - 1) * w + j], d[i * w + j - 1]) + 1;
      best = std::min(best, d[(i - 1) * w + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      // A swap counts as one edit on top of the cell two rows and two columns back: "form" to
      // "from" costs 1 this way, where replacing both letters would cost 2. Both i and j must be
      // past 1, or the indices would fall below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = best;
    }
  }
  return d.back();
}

// The known name closest to a mistyped one, if it is close enough to be meant.
std::string Nearest(const std::string& typed, const std::vector<std::string>& known) {
  std::string best;
  // Two edits are allowed up to 8 typed characters, then a third of the length: 9 allow 3. The 1
  // added makes this the first distance refused, as the test below is a strict less-than, which
  // also keeps the earlier of two equally near names. With none near enough the result is "",
  // which callers read as no suggestion.
  size_t bestDistance = std::max<size_t>(2, typed.size() / 3) + 1;
  for (const std::string& name : known) {
    const size_t distance = EditDistance(typed, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

// A section by its name; a scene that comes back several times is first met
// at its run 1. "" if there is none of that name.
std::string KnownSection(const std::string& value) {
  const std::vector<std::string>& names = SectionNames();
  auto known = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  // The name as typed is tried before the one with "-1" added. What comes back is always a full
  // entry of SectionNames() or "", because CombinationProblem looks the result up there again to
  // compare places.
  return known(value) ? value : known(value + "-1") ? value + "-1" : "";
}

std::string UnknownSection(const std::string& value) {
  const std::string nearest = Nearest(value, SectionNames());
  return "unknown section '" + value + "'" + (nearest.empty() ? "" : "; did you mean " + nearest + "?") + " (one of " +
         Join(SectionNames()) + ")";
}

std::string UnknownOption(const std::string& argument) {
  std::string message = "unknown option '" + argument + "'";
  if (!argument.starts_with("--")) return message;
  // Only the name is compared, without dashes or value: in "--fames=out" the '=' stands at 7, so 7
  // - 2 = 5 characters are taken and "fames" finds "frames".
  const std::string name = argument.substr(
      2, argument.find('=') == std::string::npos ? std::string::npos : argument.find('=') - 2);
  std::vector<std::string> known;
  for (const option* o = kOptions; o->name; ++o) known.emplace_back(o->name);
  const std::string nearest = Nearest(name, known);
  if (!nearest.empty()) message += "; did you mean --" + nearest + "?";
  return message;
}

// Words laid out from `column` on; a line that would pass 80 columns goes on
// below, `indent` spaces in.
std::string Wrapped(const std::string& words, size_t column, size_t indent) {
  std::string out;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const size_t length = end - start;
    // column counts the characters already on the line. After 70 of them a word of 8 stays, since
    // 70 + 1 + 8 = 79, and a word of 9 goes below. The space is written only before a word that
    // stays, so a broken line does not end in a blank. The first word is placed untested, and a
    // word too long for a line is not split.
    if (!out.empty()) {
      if (column + 1 + length > 79) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else {
        out += ' ';
        ++column;
      }
    }
    out.append(words, start, length);
    column += length;
    // Steps over the space; after the last word this is size() + 1, which ends the loop.
    start = end + 1;
  }
  return out;
}
}  // namespace

std::optional<MachineTime> ParseShowTime(const std::string& text) {
  // Minutes (one digit or more), two digits of seconds, optionally .hh.
  const size_t colon = text.find(':');
  // One to three digits of minutes: with 999 as the most, the numbers read below stay well within
  // an int.
  if (colon == std::string::npos || colon == 0 || colon > 3) return std::nullopt;
  const std::string rest = text.substr(colon + 1);
  if (rest.size() != 2 && rest.size() != 5) return std::nullopt;
  if (rest.size() == 5 && rest[2] != '.') return std::nullopt;
  // In MM:SS the place colon + 3 is just past the end, so nothing is skipped there; with
  // hundredths it is the '.' tested above. A second colon fails here as a character that is no
  // digit.
  for (size_t i = 0; i < text.size(); ++i)
    if (i != colon && i != colon + 3 && !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  // Every character but the separators is a digit by now.
  const auto number = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t i = from; i < to; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  const int minutes = number(0, colon), seconds = number(colon + 1, colon + 3);
  const int hundredths = rest.size() == 5 ? number(colon + 4, colon + 6) : 0;
  if (seconds > 59) return std::nullopt;
  // "12:34.50" gives 12 * 60 + 34 = 754 seconds and 50 hundredths. The 60LL widens the sum before
  // it is multiplied by the units.
  return (minutes * 60LL + seconds) * kUnitsPerSecond + hundredths * (kUnitsPerSecond / 100);
}

std::string ShowTimeText(MachineTime units) {
  const long long hundredths = units / (kUnitsPerSecond / 100);
  char text[32];
  // 75430 hundredths print as 12:34.30. The 02 is a least width, not a limit, so 100 minutes print
  // as 100:00.00.
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

std::optional<MachineTime> ParseTimeOfDay(const std::string& text) {
  // HH:MM:SS, optionally .hh: two digits each, as the clock shows them.
  if (text.size() != 8 && text.size() != 11) return std::nullopt;
  // A pair that is not two digits gives -1, which the range test below refuses. It reads two
  // characters without looking at the length, so the length test must come first.
  auto twoDigits = [&](size_t at) -> int {
    if (!std::isdigit(static_cast<unsigned char>(text[at])) || !std::isdigit(static_cast<unsigned char>(text[at + 1])))
      return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return std::nullopt;
  const int h = twoDigits(0), min = twoDigits(3), s = twoDigits(6);
  const int hundredths = text.size() == 11 ? twoDigits(9) : 0;
  if (h < 0 || min < 0 || s < 0 || hundredths < 0 || h > 23 || min > 59 || s > 59) return std::nullopt;
  // "01:02:03.50" gives (1 * 60 + 2) * 60 + 3 = 3723 seconds and 50 hundredths. The latest time
  // accepted is 23:59:59.99.
  return ((h * 60LL + min) * 60 + s) * kUnitsPerSecond + hundredths * (kUnitsPerSecond / 100);
}

namespace {
// "bad record scale '9' (use a whole number from 1 to 8)": every refused
// value is said the same way.
std::string Refused(const char* what, const std::string& value, const std::string& use) {
  return std::string(what) + " '" + value + "' (use " + use + ")";
}

// One of a few words, or why not.
std::string Choice(const char* what, const std::string& value, std::initializer_list<const char*> words,
                   const char* use) {
  // Words are matched exactly, case included. Nothing is stored here: the caller keeps the value
  // itself.
  for (const char* word : words)
    if (value == word) return "";
  return Refused(what, value, use);
}

std::string TakeRecordScale(const std::string& value, CommandLine& o) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // *end is the terminator only if the whole text was read, so "3x" is refused. A number too large
  // for a long comes back as LONG_MAX and fails the upper limit, and the range is tested before
  // the cast to int could cut anything off.
  if (value.empty() || *end != '\0' || n < 1 || n > kMaxRecordScale)
    return Refused("bad record scale", value, "a whole number from 1 to " + std::to_string(kMaxRecordScale));
  o.recordScale = static_cast<int>(n);
  // An explicit 1 looks just like the default, so this flag is what tells CombinationProblem and
  // IneffectiveOptions that the option was given.
  o.recordScaleGiven = true;
  return "";
}

// The usual sizes by name, any other as WIDTHxHEIGHT.
std::string TakeRecordSize(const std::string& value, CommandLine& o) {
  // A named size becomes text first, so it passes through the same checks as a typed one.
  const std::string size = value == "720p"    ? "1280x720"
                           : value == "1080p" ? "1920x1080"
                           : value == "4k"    ? "3840x2160"
                                              : value;
  const size_t x = size.find('x');
  char* end = nullptr;
  const long w = x == std::string::npos ? 0 : std::strtol(size.c_str(), &end, 10);
  // The width must fill the text up to the 'x': in "1280x720" x is 4, and strtol has to stop
  // exactly there. Without x > 0, "x720" would pass, since strtol reads nothing and leaves end at
  // the 'x' as well.
  const bool widthOk = x != std::string::npos && end == size.c_str() + x && x > 0;
  const long h = widthOk ? std::strtol(size.c_str() + x + 1, &end, 10) : 0;
  // !widthOk must be tested first: with no 'x' in the text, end is still null and *end may not be
  // read. Both sides must be even, so 853x480 is refused. The message quotes value, not size, to
  // show what was typed.
  if (!widthOk || *end != '\0' || x + 1 == size.size() || w < 320 || h < 200 || w > kMaxRecordWidth ||
      h > kMaxRecordHeight || w % 2 != 0 || h % 2 != 0)
    return Refused("bad record size", value,
                   "720p, 1080p, 4k or WIDTHxHEIGHT, even, from 320x200 to " + std::to_string(kMaxRecordWidth) + "x" +
                       std::to_string(kMaxRecordHeight));
  o.recordWidth = static_cast<int>(w);
  o.recordHeight = static_cast<int>(h);
  return "";
}

std::string TakeTo(const std::string& value, CommandLine& o) {
  // The last --to given is the one that counts.
  o.toSection.clear();
  // A text that is no time sets toTime back to nullopt, so after this function at most one of
  // toTime and toSection is set.
  o.toTime = ParseShowTime(value);
  if (o.toTime) return "";
  o.toSection = KnownSection(value);
  return o.toSection.empty() ? UnknownSection(value) + "; or a show time MM:SS or MM:SS.hh" : "";
}

std::string TakePath(const char* option, const std::string& value, std::string& into) {
  // An empty path is how the rest of the code knows that an option was not given, so "--trace=" is
  // refused here instead of being silently ignored.
  if (value.empty()) return std::string("--") + option + " needs a path";
  into = value;
  return "";
}

// An option and its value into the command line; what is wrong with it, or "".
std::string TakeOption(int id, const char* name, const std::string& value, CommandLine& o) {
  // A repeated option overwrites its field, so the last one counts. Some cases store a value
  // before they check it, so the options may be used only when no error came back.
  switch (id) {
    case kDisplay: {
      const auto kind = ParseDisplay(value);
      if (!kind) return "unknown display '" + value + "' (use auto, window, terminal or none)";
      o.display = *kind;
      o.displayGiven = true;
      return "";
    }
    case kFast:
      o.fast = o.fastGiven = true;
      return "";
    case kStartTime:
      o.startTimeUnits = ParseTimeOfDay(value);
      // The test is whether there is a time, not whether it is zero: midnight, 00:00:00, is 0
      // units and is accepted.
      return o.startTimeUnits ? "" : Refused("bad start time", value, "HH:MM:SS or HH:MM:SS.hh");
    case kTrace:
      return TakePath(name, value, o.traceFile);
    case kFrames:
      return TakePath(name, value, o.framesDir);
    case kRecord:
      // Refused before anything opens, as every other bad value is.
      if (!value.empty() && RecordExtension(value).empty())
        return "cannot record to " + value + ": " + RecordExtensionsNeeded();
      // An empty value passes by the extension test above and gets TakePath's own message.
      return TakePath(name, value, o.recordFile);
    case kRecordScale:
      return TakeRecordScale(value, o);
    case kRecordSize:
      return TakeRecordSize(value, o);
    case kFrom:
      o.fromSection = KnownSection(value);
      return o.fromSection.empty() ? UnknownSection(value) : "";
    case kTo:
      return TakeTo(value, o);
    case kRecordRate:
      // Checked as text first, so atoi sees only one of the four numbers. recordRate stays 0 when
      // the option is absent, which the later checks read as not given.
      if (std::string bad = Choice("bad record rate", value, {"70", "60", "50", "30"}, "70, 60, 50 or 30");
          !bad.empty())
        return bad;
      o.recordRate = std::atoi(value.c_str());
      return "";
    case kFullscreen:
      o.fullscreen = true;
      return "";
    case kRealTime:
      o.realTime = true;
      return "";
    case kColours:
      o.colours = value;
      return Choice("unknown colours", value, {"24bit", "256", "16", "2"}, "24bit, 256, 16 or 2");
    case kTerminalGraphics:
      // "auto" is stored as "", just like the default; the flag below keeps the difference for
      // IneffectiveOptions.
      o.terminalGraphics = value == "auto" ? "" : value;
      o.terminalGraphicsGiven = true;
      return Choice("unknown terminal graphics", value, {"auto", "kitty", "sixel", "symbols"},
                    "auto, kitty, sixel or symbols");
    case kRecordQuality:
      o.recordLossless = true;
      return Choice("bad record quality", value, {"lossless"}, "lossless");
    case kLook:
      // Assigned either way, so a later --look=sharp takes back an earlier --look=crt.
      o.crtLook = value == "crt";
      o.lookGiven = true;
      return Choice("unknown look", value, {"sharp", "crt"}, "sharp or crt");
    case kDataDir:
      if (value.empty()) return "--data-dir needs a folder";
      o.dataDir = value;
      return "";
    case kSquarePixels:
      o.squarePixels = true;
      return "";
    case kLoop:
      o.loop = true;
      return "";
    case kHelp:
      o.help = true;
      return "";
    case kVersion:
      o.version = true;
      return "";
    default:
      // ParseCommandLine passes only ids found in kOptions, and those have their cases above.
      return "";
  }
}

// What getopt_long could not take: a value missing or not wanted, an option unknown.
std::string GetoptProblem(int id, int argc, char** argv) {
  // ':' comes back for a missing value because the short option string begins with a colon;
  // otherwise it would be '?' like the rest. optind has already moved past the option, hence the 1
  // taken off.
  if (id == ':') return "option '" + std::string(argv[optind - 1]) + "' needs a value";
  // A long option given a value it does not take comes back with its own id.
  if (optopt >= kDisplay) return "option '--" + std::string(kOptions[optopt - kDisplay].name) + "' takes no value";
  // A short option's letter is in optopt; a long one is the whole argument.
  if (optopt != 0) return UnknownOption(std::string("-") + static_cast<char>(optopt));
  // optopt is 0 here. An abbreviation that fits several options, such as --fr for --frames and
  // --from, arrives here too.
  return UnknownOption(optind - 1 < argc ? argv[optind - 1] : "?");
}

// Options that are each fine but cannot go together.
std::string CombinationProblem(const CommandLine& o) {
  // This runs once the whole line has been read, so the order in which options were typed makes no
  // difference. Only the first conflict found is reported.
  if (o.loop && (!o.recordFile.empty() || !o.framesDir.empty()))
    return std::string("--loop never ends, so it cannot be used with ") +
           (o.recordFile.empty() ? "--frames" : "--record");
  if (o.recordWidth > 0 && o.recordScaleGiven) return "--record-size and --record-scale both set the size: use one";
  if (o.recordWidth > 0 && IsAnimationFile(o.recordFile))
    return "--record-size is for videos: a .gif or .webp clip is sized by --record-scale";
  if (o.recordRate != 0 && IsAnimationFile(o.recordFile))
    return "--record-rate is for videos: a .gif or .webp clip times each picture itself";
  if (o.crtLook && IsAnimationFile(o.recordFile))
    return "--look=crt is for videos: a .gif or .webp clip is each frame as the machine made it";
  if (o.recordLossless && IsAnimationFile(o.recordFile))
    return "--record-quality is for videos: a .gif or .webp clip is always exact";
  const std::string scanlines = " to show scanlines (a source row needs three video lines or more), not ";
  // The scale sets the size only where no --record-size is given, hence recordWidth == 0. A given
  // size is judged below by the lines its picture gets.
  if (o.crtLook && !o.recordFile.empty() && o.recordWidth == 0 && o.recordScale < kMinCrtRecordScale)
    return "--look=crt needs --record-scale=" + std::to_string(kMinCrtRecordScale) + " or more" + scanlines +
           std::to_string(o.recordScale);
  // The 200 rows of the picture in a frame of a given size: three lines a row at least.
  const int pictureLines = std::min(o.recordHeight, o.squarePixels ? o.recordWidth * 5 / 8 : o.recordWidth * 3 / 4);
  // The frame's height alone does not decide: 900x720 at 4:3 holds min(720, 675) = 675 lines and
  // passes, but with square pixels min(720, 562) = 562 and is refused. The 600 in the message is
  // this bound written out, so the two change together.
  if (o.crtLook && o.recordWidth > 0 && pictureLines < 3 * kScreenHeight)
    return "--look=crt needs a --record-size at least 600 lines high" + scanlines + std::to_string(o.recordWidth) +
           "x" + std::to_string(o.recordHeight);
  // Without --from the show starts at its first section: --to=opening would play nothing.
  const auto& names = SectionNames();
  // A place in SectionNames() stands for a place in the show. KnownSection has already vouched for
  // both names, so the search finds them.
  const auto order = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  // Equal places are refused too, as a clip from a section to itself is empty. A --to given as a
  // time is not weighed here.
  if (!o.toSection.empty() && order(o.toSection) <= order(o.fromSection.empty() ? names.front() : o.fromSection))
    return "--to=" + o.toSection + " does not come after " +
           (o.fromSection.empty() ? "the show's start" : "--from=" + o.fromSection);
  return "";
}
}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  // getopt_long wants a mutable argv; it moves the pointers (leftovers go
  // behind the options), so messages name arguments through argv, never by
  // their place in `storage`.
  std::vector<std::string> storage = arguments;
  // getopt_long starts at argv[1], so an empty list still needs something in the program name's
  // place.
  if (storage.empty()) storage.emplace_back("tarnwick2d");
  std::vector<char*> argv;
  // These pointers lead into the strings of storage, which must not grow or be changed while argv
  // is in use. The closing null is not counted in argc.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Keeps getopt_long from printing its own messages, which GetoptProblem words instead. optind,
  // optarg and optopt are globals as well, so two parses must not run at the same time.
  opterr = 0;
  optind = 0;  // glibc: a full re-initialisation, so the parser can run again
  const int argc = static_cast<int>(storage.size());
  for (;;) {
    int index = -1;
    const int id = getopt_long(argc, argv.data(), ":hV", kOptions, &index);
    if (id == -1) break;
    // ':' and '?', the two answers for a problem, are below 1000 and neither letter, so they go to
    // GetoptProblem.
    const bool known = id >= kDisplay || id == kHelp || id == kVersion;
    // The name is taken from the table because getopt_long accepts an unambiguous abbreviation:
    // "--tra=" is answered with "--trace needs a path". index stays -1 for a short option, and
    // optarg is null where there is no value.
    result.error = known ? TakeOption(id, index >= 0 ? kOptions[index].name : "", optarg ? optarg : "", result.options)
                         : GetoptProblem(id, argc, argv.data());
    // The first problem ends the parse, even after --help, with the options only partly filled in.
    if (!result.error.empty()) return result;
  }
  // Arguments that are not options have been moved behind the options by now, so the first of them
  // stands at optind. None is accepted.
  if (optind < argc) {
    result.error = "unexpected argument '" + std::string(argv[optind]) + "'";
    return result;
  }
  result.error = CombinationProblem(result.options);
  return result;
}

// The section names and the keys are fetched when the text is made, so the help follows them. In
// the call to Wrapped, 50 is the length of the text before the names on their line and 22 the
// column where descriptions begin; rewording that line means counting again.
std::string UsageText() {
  return "Usage: tarnwick2d [OPTION]...\n"
         "Plays the demo Tarnwick 2D by Morvex on a small emulated PC.\n"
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
         "                      ffmpeg, or to an exact animated clip (.gif, .webp);\n"
         "                      implies --fast and --display=none\n"
         "  --record-scale=N    record at N times the size, sharp, at 4:3 (default 1)\n"
         "  --record-size=SIZE  record at 720p, 1080p, 4k or WIDTHxHEIGHT: the picture as\n"
         "                      large as fits, sharp, between black bars\n"
         "  --look=LOOK         sharp (default) or crt: scanlines, a glow, a grille when\n"
         "                      large; in the window, a terminal's sixels or kitty\n"
         "                      graphics 600 lines high or more (never its symbols)\n"
         "                      and recordings (--record-scale=3 or more), never in\n"
         "                      the frames or the trace\n"
         "  --from=SECTION      start playing at a section: " +
         Wrapped(Join(SectionNames()), 50, 22) +
         "\n"
         "  --square-pixels     show square pixels instead of the 4:3 screen shape\n"
         "  --to=SECTION|MM:SS[.hh]\n"
         "                      end where a section begins or at a show time; with\n"
         "                      --from, a clip (for --record, --frames and --trace too)\n"
         "  --loop              play the show again and again until stopped\n"
         "  --record-quality=lossless\n"
         "                      record a video without loss, every colour whole (4:4:4)\n"
         "  --record-rate=HZ    record at a constant 60, 50 or 30 frames a second, each\n"
         "                      the newest refresh at its time, or 70: one a refresh,\n"
         "                      at the show's 70.086 Hz (default: a frame at each\n"
         "                      change of the picture, at its refresh)\n"
         "  --fullscreen        start fullscreen\n"
         "  --real-time         pace --frames and --trace to the wall clock even with\n"
         "                      --display=none\n"
         "  --colours=DEPTH     the terminal's colours: 24bit, 256, 16 or 2 (default: as\n"
         "                      the terminal is known to draw them)\n"
         "  --terminal-graphics=KIND\n"
         "                      how the terminal draws the picture: auto (default:\n"
         "                      pixels where it answers that it can), kitty, sixel\n"
         "                      or symbols\n"
         "  --data-dir=DIR      the folder that holds dat/ (default: the current folder,\n"
         "                      else the installed data, else the source tree)\n"
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n"
         "\n"
         "Keys while it plays (in a window, a terminal or the browser page):\n" +
         ViewerKeysText("  ") +
         "Screenshots go to the pictures folder.\n"
         "Exit status: 0 after the show, Esc or closing the window; 1 after an error\n"
         "report or when an output fails; 2 for options that cannot be played;\n"
         "130 for Ctrl+C, 143 for SIGTERM, 129 for SIGHUP, 128 + N when ended by\n"
         "another signal N.\n";
}

// These are notes, not errors: the show still plays. display must be the one finally chosen, not
// Auto, which would draw notes such as the one for --fullscreen even if a window opened later.
std::vector<std::string> IneffectiveOptions(const CommandLine& options, DisplayKind display) {
  std::vector<std::string> notes;
  if (options.recordScaleGiven && options.recordFile.empty())
    notes.push_back("--record-scale has no effect without --record");
  if (options.recordWidth > 0 && options.recordFile.empty())
    notes.push_back("--record-size has no effect without --record");
  // Square pixels can show on a display or in a recording, so the note needs both to be absent;
  // the same holds for --look=crt below.
  if (options.squarePixels && display == DisplayKind::None && options.recordFile.empty())
    notes.push_back("--square-pixels has no effect with --display=none and no --record");
  if (options.recordLossless && options.recordFile.empty())
    notes.push_back("--record-quality has no effect without --record");
  if (options.recordRate != 0 && options.recordFile.empty())
    notes.push_back("--record-rate has no effect without --record");
  if (options.fullscreen && display != DisplayKind::Window)
    notes.push_back("--fullscreen has no effect outside a window");
  if (options.crtLook && display == DisplayKind::None && options.recordFile.empty())
    notes.push_back("--look=crt has no effect without a window, a terminal or --record");
  if (!options.colours.empty() && display != DisplayKind::Terminal)
    notes.push_back("--colours has no effect outside a terminal");
  if (options.terminalGraphicsGiven && display != DisplayKind::Terminal)
    notes.push_back("--terminal-graphics has no effect outside a terminal");
  // A show someone watches keeps to the wall clock unless --fast says otherwise.
  if (options.realTime && display != DisplayKind::None && !options.fast)
    notes.push_back("--real-time has no effect where the show is watched: it plays in real time already");
  return notes;
}
