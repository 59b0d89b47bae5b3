/*
 * These tests feed argument lists to ParseCommandLine and check either the options it fills in or
 * the error text it returns; an empty error means the line was accepted. Most are tables of cases,
 * run through one loop that prints the arguments on failure. Besides single values they cover
 * rules between options, such as a clip's end coming after its start, and the notes
 * IneffectiveOptions gives for accepted options that do nothing on a given display.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "machine/clock/machine_clock.h"
#include "present/common/presenter_options.h"

namespace {
// Puts a program name in front, as argv has one, so that the tests list only the real arguments.
// The vector is taken by value, which leaves the caller's table row unchanged.
CommandLineResult Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tarnwick2d");
  return ParseCommandLine(args);
}
}  // namespace

TEST(CommandLine, NoOptionsPlaysInRealTimeWherever) {
  const CommandLineResult r = Parse({});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.display, DisplayKind::Auto);
  EXPECT_FALSE(r.options.fast);
  // The start time is an optional: unset means none was asked for, which differs from a start time
  // of zero.
  EXPECT_FALSE(r.options.startTimeUnits);
}

TEST(CommandLine, EveryOptionIsUnderstood) {
  // The values have to agree with each other as well as being valid alone: message comes after
  // tunnel, and the recording is a video, since --record-rate is refused for a clip such as .webp.
  const CommandLineResult r = Parse({"--display=terminal", "--fast", "--start-time=23:59:30.50", "--trace=t.jsonl",
                                     "--frames=out", "--record=show.mkv", "--record-scale=3", "--from=tunnel",
                                     "--square-pixels", "--to=message", "--record-rate=50", "--fullscreen",
                                     "--real-time", "--colours=256", "--terminal-graphics=sixel"});
  // Stops here on an error, because the optional start time is dereferenced below.
  ASSERT_EQ(r.error, "");
  const CommandLine& o = r.options;
  EXPECT_EQ(o.display, DisplayKind::Terminal);
  EXPECT_TRUE(o.displayGiven);
  EXPECT_TRUE(o.fast);
  // 23:59:30 is 86370 seconds after midnight, and the .50 adds half a second's units.
  EXPECT_EQ(*o.startTimeUnits, (23 * 3600 + 59 * 60 + 30) * kUnitsPerSecond + kUnitsPerSecond / 2);
  EXPECT_EQ(o.traceFile, "t.jsonl");
  EXPECT_EQ(o.framesDir, "out");
  EXPECT_EQ(o.recordFile, "show.mkv");
  EXPECT_EQ(o.recordScale, 3);
  EXPECT_EQ(o.fromSection, "tunnel");
  EXPECT_TRUE(o.squarePixels);
  EXPECT_EQ(o.toSection, "message");
  EXPECT_EQ(o.recordRate, 50);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.realTime);
  EXPECT_EQ(o.colours, "256");
  EXPECT_EQ(o.terminalGraphics, "sixel");
}

// An empty string stands for no choice made, so auto has to come out as empty and not as the word
// itself.
TEST(CommandLine, TerminalGraphicsAndColours) {
  const struct {
    std::vector<std::string> args;
    std::string graphics, colours;
  } cases[] = {
      {{"--terminal-graphics=auto"}, "", ""},  // the same as not asking
      {{"--terminal-graphics=kitty"}, "kitty", ""},
      {{"--terminal-graphics=symbols", "--colours=2"}, "symbols", "2"},
      {{"--colours=16"}, "", "16"},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = Parse(c.args);
    EXPECT_EQ(r.error, "") << c.args.front();
    EXPECT_EQ(r.options.terminalGraphics, c.graphics) << c.args.front();
    EXPECT_EQ(r.options.colours, c.colours) << c.args.front();
  }
}

// Only endless output to a recording or a frames folder is refused, as the table of bad values
// shows; a trace may go on with the loop, even with no display.
TEST(CommandLine, ALoopPlaysOnWithAWindowATerminalOrATrace) {
  EXPECT_TRUE(Parse({"--loop"}).options.loop);
  EXPECT_EQ(Parse({"--loop", "--trace=t.jsonl", "--fast", "--display=none"}).error, "");
}

TEST(CommandLine, AClipEndsAtASectionOrAShowTime) {
  // One minute and 2.50 seconds: 62 whole seconds and a half.
  EXPECT_EQ(*Parse({"--to=01:02.50"}).options.toTime, 62 * kUnitsPerSecond + kUnitsPerSecond / 2);
  EXPECT_EQ(*Parse({"--to=0:07"}).options.toTime, 7 * kUnitsPerSecond);
  // Minutes are not held below 60, so 103:00 is 6180 seconds. Seconds are: 1:60 is among the bad
  // values below.
  EXPECT_EQ(*Parse({"--to=103:00"}).options.toTime, 103 * 60 * kUnitsPerSecond);
  EXPECT_EQ(Parse({"--to=torus"}).options.toSection, "torus-1");
  EXPECT_FALSE(Parse({"--to=message"}).options.toTime);
  // The last one given counts, a time after a section too.
  const CommandLine later = Parse({"--to=logo", "--to=00:30"}).options;
  // The earlier section must be cleared, or the clip would have two ends set at once.
  EXPECT_EQ(later.toSection, "");
  EXPECT_EQ(*later.toTime, 30 * kUnitsPerSecond);
  EXPECT_EQ(Parse({"--to=00:30", "--to=logo"}).options.toSection, "logo");
}

TEST(CommandLine, EveryKindOfRecordingIsTakenInAnyCase) {
  // Runs over the parser's own list, so an extension added there is tested here without a change.
  for (std::string_view extension : kRecordExtensions) {
    std::string upper(extension);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {"show" + std::string(extension), "SHOW" + upper}) {
      const CommandLineResult r = Parse({"--record=" + name});
      EXPECT_EQ(r.error, "") << name;
      // Case is ignored only when the extension is matched; the file name is kept as typed.
      EXPECT_EQ(r.options.recordFile, name);
    }
  }
  // The refusal names every kind, in the list's order.
  std::string named = "the file name must end in ";
  // Joins the list with commas and puts "or" before the last one: .mkv, .mp4, .webm, .gif or
  // .webp.
  for (size_t i = 0; i < kRecordExtensions.size(); ++i)
    named += std::string(i == 0                              ? ""
                         : i + 1 == kRecordExtensions.size() ? " or "
                                                             : ", ") +
             std::string(kRecordExtensions[i]);
  EXPECT_EQ(RecordExtensionsNeeded(), named);
}

// A name is shorthand for a fixed width and height, and both forms end up in the same two fields.
// A free size needs even numbers, which 1000x750 meets and 1921x1080 does not.
TEST(CommandLine, RecordSizeByNameOrWidthAndHeight) {
  const struct {
    const char* value;
    int width, height;
  } cases[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}, {"4k", 3840, 2160}, {"1000x750", 1000, 750}};
  for (const auto& c : cases) {
    const CommandLineResult r = Parse({std::string("--record-size=") + c.value, "--record=a.mp4"});
    ASSERT_EQ(r.error, "") << c.value;
    EXPECT_EQ(r.options.recordWidth, c.width) << c.value;
    EXPECT_EQ(r.options.recordHeight, c.height) << c.value;
  }
}

// Several rows sit right at a limit: 24:00:00 is refused although 23:59:30.50 is accepted, and
// --to equal to --from is refused because the end must be strictly later. For a misspelt name the
// row asks for the suggestion as well as the refusal.
TEST(CommandLine, BadValuesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    // A part of the message, not the whole, so the wording around it can change without breaking
    // the row.
    const char* mentions;
  } cases[] = {
      {{"--start-time=25:00"}, "start time"},
      {{"--start-time=24:00:00"}, "start time"},
      {{"--start-time=12:60:00"}, "start time"},
      {{"--start-time=1:02:03"}, "start time"},
      {{"--display=tv"}, "display"},
      {{"--from=intro"}, "section"},
      {{"--record-scale=0"}, "scale"},
      {{"--record-scale=2x"}, "scale"},
      {{"--trace"}, "needs a value"},
      {{"--trace="}, "needs a path"},
      {{"--frobnicate"}, "unknown option"},
      {{"leftover"}, "unexpected argument 'leftover'"},
      {{"--fast=yes"}, "--fast"},
      {{"--form=tunnel"}, "did you mean --from?"},
      {{"--squarepixels"}, "did you mean --square-pixels?"},
      {{"--datadir=x"}, "did you mean --data-dir?"},
      {{"--from=tunel"}, "did you mean tunnel?"},
      {{"--from=torus-5"}, "unknown section"},
      {{"--data-dir="}, "needs a folder"},
      {{"-x"}, "unknown option '-x'"},
      {{"--to=1:60"}, "section"},
      {{"--to=1:5"}, "MM:SS"},
      {{"--to=ending"}, "MM:SS"},
      {{"--from=tunnel", "--to=logo"}, "does not come after"},
      {{"--from=tunnel", "--to=tunnel"}, "does not come after"},
      {{"--to=opening"}, "--to=opening does not come after the show's start"},
      {{"--from=opening", "--to=opening"}, "--to=opening does not come after --from=opening"},
      {{"--record=show.mov"}, "cannot record to show.mov: the file name must end in .mkv, .mp4, .webm, .gif or .webp"},
      {{"--record=show.avi"}, "must end in"},
      {{"--record=show.gifv"}, "must end in"},
      {{"--record=show.mkv.part"}, "must end in"},
      {{"--record=mkv"}, "must end in"},
      {{"--record-rate=24"}, "record rate"},
      {{"--loop", "--record=a.mkv"}, "--loop never ends"},
      {{"--record-rate=70.086"}, "use 70, 60, 50 or 30"},
      {{"--record-quality=best"}, "use lossless"},
      {{"--record-quality=lossless", "--record=a.gif"}, "always exact"},
      {{"--loop", "--frames=f"}, "cannot be used with --frames"},
      {{"--colours=mono"}, "use 24bit, 256, 16 or 2"},
      {{"--record-size=1080"}, "record size"},
      {{"--record-size=1921x1080"}, "even"},
      {{"--record-size=x1080"}, "record size"},
      {{"--record-size=1920x"}, "record size"},
      {{"--record-size=100x100"}, "record size"},
      {{"--record-size=9000x4000"}, "record size"},
      {{"--record-size=720p", "--record-scale=2"}, "use one"},
      {{"--record-size=720p", "--record=a.gif"}, "for videos"},
      {{"--record-rate=30", "--record=a.webp"}, "for videos"},
      {{"--terminal-graphics=iterm"}, "use auto, kitty, sixel or symbols"},
      {{"--terminal-grpahics=sixel"}, "did you mean --terminal-graphics?"},
      // The parser moves leftovers behind the options; the message still names them.
      {{"foo", "--fast"}, "unexpected argument 'foo'"},
      {{"--fast", "foo", "bar", "--display=none"}, "unexpected argument 'foo'"},
      {{"foo", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"foo", "--trace"}, "option '--trace' needs a value"},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = Parse(c.args);
    // An accepted line fails here too, since none of these texts can be found in an empty error.
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args.front() << " -> '" << r.error << "'";
  }
}

TEST(CommandLine, NothingIsSuggestedForANameFarFromEveryOption) {
  const std::string error = Parse({"--volume=11"}).error;
  EXPECT_NE(error.find("unknown option '--volume=11'"), std::string::npos) << error;
  // A suggestion is made only for a near miss such as --form for --from; a wild guess would
  // mislead.
  EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
}

TEST(CommandLine, ShortFormsAndShortHands) {
  EXPECT_TRUE(Parse({"-h"}).options.help);
  EXPECT_TRUE(Parse({"-V"}).options.version);
  // A scene that comes back is first met at its first run.
  EXPECT_EQ(Parse({"--from=torus"}).options.fromSection, "torus-1");
  // A numbered run is kept as given; only the bare scene name is turned into the first run.
  EXPECT_EQ(Parse({"--from=torus-3"}).options.fromSection, "torus-3");
  EXPECT_EQ(Parse({"--data-dir=/opt/show"}).options.dataDir, "/opt/show");
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminal) {
  std::stringstream help(UsageText());
  int lines = 0;
  // 79 and not 80 leaves the last column free. The length is counted in bytes, so a character of
  // several bytes would count more than once.
  for (std::string line; std::getline(help, line); ++lines) EXPECT_LE(line.size(), 79u) << line;
  // Without this an empty help text would pass the loop above.
  EXPECT_GT(lines, 10);
  for (const char* name :
       {"--data-dir", "--terminal-graphics", "-h, --help", "-V, --version", "farewell", "Exit status"})
    EXPECT_NE(UsageText().find(name), std::string::npos) << name;
}

// These options are valid, so they give a note and not an error. Auto for --terminal-graphics is
// stored as an empty string, the same as not asking, yet it still earns a note, so the options
// must also remember that it was given.
TEST(CommandLine, OptionsWithoutEffectWhereTheShowPlaysAreNamed) {
  const struct {
    std::vector<std::string> args;
    // Where the show really plays, passed apart from the options: no row gives --display, so the
    // parsed value is still Auto.
    DisplayKind display;
    const char* note;  // nullptr: nothing to say
  } cases[] = {
      {{"--record-scale=2"}, DisplayKind::Window, "--record-scale has no effect without --record"},
      {{"--record-scale=2", "--record=a.mkv"}, DisplayKind::None, nullptr},
      {{"--square-pixels"}, DisplayKind::None, "--square-pixels has no effect with --display=none and no --record"},
      {{"--square-pixels", "--record=a.mkv"}, DisplayKind::None, nullptr},
      {{"--record-rate=30"}, DisplayKind::Window, "--record-rate has no effect without --record"},
      {{"--record-quality=lossless"}, DisplayKind::Window, "--record-quality has no effect without --record"},
      {{"--fullscreen"}, DisplayKind::Terminal, "--fullscreen has no effect outside a window"},
      {{"--colours=16"}, DisplayKind::Window, "--colours has no effect outside a terminal"},
      {{"--colours=16"}, DisplayKind::Terminal, nullptr},
      {{"--terminal-graphics=symbols"}, DisplayKind::Window, "--terminal-graphics has no effect outside a terminal"},
      {{"--terminal-graphics=auto"}, DisplayKind::None, "--terminal-graphics has no effect outside a terminal"},
      {{"--terminal-graphics=sixel"}, DisplayKind::Terminal, nullptr},
      {{"--square-pixels"}, DisplayKind::Terminal, nullptr},
      {{"--square-pixels"}, DisplayKind::Window, nullptr},
      {{"--look=crt"}, DisplayKind::None, "--look=crt has no effect without a window, a terminal or --record"},
      {{"--look=crt"}, DisplayKind::Terminal, nullptr},
      {{"--look=crt", "--record=a.mkv", "--record-scale=3"}, DisplayKind::None, nullptr},
      {{"--real-time"},
       DisplayKind::Window,
       "--real-time has no effect where the show is watched: it plays in real time already"},
      {{"--real-time", "--fast"}, DisplayKind::Window, nullptr},
      {{"--real-time", "--frames=f"}, DisplayKind::None, nullptr},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> notes = IneffectiveOptions(Parse(c.args).options, c.display);
    if (c.note == nullptr) {
      EXPECT_TRUE(notes.empty()) << c.args[0];
    } else {
      // Exactly one note is expected, and the size is asserted first because notes[0] is read
      // next.
      ASSERT_EQ(notes.size(), 1u) << c.args[0];
      EXPECT_EQ(notes[0], c.note);
    }
  }
}

// A failed parse must leave nothing behind that changes the next one in the same process, neither
// a stale error nor a lost position in the arguments.
TEST(CommandLine, ParsesAgainAfterAnError) {
  EXPECT_NE(Parse({"--bogus"}).error, "");
  EXPECT_EQ(Parse({"--fast"}).error, "");
  EXPECT_TRUE(Parse({"--fast"}).options.fast);
}

namespace {
// The check has to wait until all options are read, as the row with --look=crt last shows. For a
// given frame size the 4:3 picture inside it counts, not the frame: 760x900 holds a picture only
// 760 * 3 / 4 = 570 lines high and is refused, while 1600x600 holds one of exactly 600 and passes.
TEST(CommandLine, CrtLookRecordsOnlyLargeEnoughForScanlines) {
  const struct {
    std::vector<std::string> args;
    const char* error;  // "" when accepted
  } cases[] = {
      {{"--look=crt"}, ""},
      {{"--look=sharp", "--record=a.mkv"}, ""},
      {{"--look=crt", "--record=a.mkv"}, "--look=crt needs --record-scale=3 or more to show scanlines"},
      {{"--look=crt", "--record=a.mkv", "--record-scale=2"}, "not 2"},
      {{"--record-scale=2", "--record=a.mp4", "--look=crt"}, "not 2"},
      {{"--look=crt", "--record=a.mkv", "--record-scale=3"}, ""},
      {{"--look=crt", "--record=a.webm", "--record-scale=8"}, ""},
      // A frame of a given size: the picture's height counts, 600 lines at least.
      {{"--look=crt", "--record=a.mp4", "--record-size=720p"}, ""},
      {{"--look=crt", "--record=a.mp4", "--record-size=640x480"}, "at least 600 lines high"},
      {{"--look=crt", "--record=a.gif", "--record-scale=4"}, "--look=crt is for videos"},
      {{"--look=crt", "--record=a.mp4", "--record-size=1600x600"}, ""},
      {{"--look=crt", "--record=a.mp4", "--record-size=760x900"}, "not 760x900"},
      // Without a recording the scale is never used.
      {{"--look=crt", "--record-scale=1"}, ""},
      {{"--look=CRT"}, "unknown look 'CRT' (use sharp or crt)"},
      {{"--look="}, "unknown look"},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = Parse(c.args);
    // Tests the first character, since comparing the pointer with "" would compare addresses.
    if (*c.error == '\0') {
      EXPECT_EQ(r.error, "") << c.args.front() << " " << c.args.back();
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.args.back() << " -> '" << r.error << "'";
    }
  }
  EXPECT_TRUE(Parse({"--look=crt"}).options.crtLook);
  EXPECT_FALSE(Parse({"--look=sharp"}).options.crtLook);
  // The sharp look is the default, so no option and --look=sharp give the same result.
  EXPECT_FALSE(Parse({}).options.crtLook);
}
}  // namespace
