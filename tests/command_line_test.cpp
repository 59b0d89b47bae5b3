#include <gtest/gtest.h>

#include "platform/machine_clock.h"
#include "show/command_line.h"

namespace {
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
  EXPECT_FALSE(r.options.startTimeUnits);
}

TEST(CommandLine, EveryOptionIsUnderstood) {
  const CommandLineResult r =
      Parse({"--display=terminal", "--fast", "--start-time=23:59:30.50", "--trace=t.jsonl", "--frames=out",
             "--record=show.mkv", "--record-scale=3", "--from=tunnel", "--square-pixels"});
  ASSERT_EQ(r.error, "");
  const CommandLine& o = r.options;
  EXPECT_EQ(o.display, DisplayKind::Terminal);
  EXPECT_TRUE(o.displayGiven);
  EXPECT_TRUE(o.fast);
  EXPECT_EQ(*o.startTimeUnits, (23 * 3600 + 59 * 60 + 30) * kUnitsPerSecond + kUnitsPerSecond / 2);
  EXPECT_EQ(o.traceFile, "t.jsonl");
  EXPECT_EQ(o.framesDir, "out");
  EXPECT_EQ(o.recordFile, "show.mkv");
  EXPECT_EQ(o.recordScale, 3);
  EXPECT_EQ(o.fromSection, "tunnel");
  EXPECT_TRUE(o.squarePixels);
}

TEST(CommandLine, BadValuesSayWhatIsWrong) {
  const struct { const char* arg; const char* mentions; } cases[] = {
      {"--start-time=25:00", "start time"},   {"--start-time=24:00:00", "start time"},
      {"--start-time=12:60:00", "start time"}, {"--start-time=1:02:03", "start time"},
      {"--display=tv", "display"},             {"--from=intro", "section"},
      {"--record-scale=0", "scale"},           {"--record-scale=2x", "scale"},
      {"--trace", "needs a value"},            {"--trace=", "needs a path"},
      {"--frobnicate", "unknown option"},      {"leftover", "unexpected argument"},
      {"--fast=yes", "--fast"},
  };
  for (const auto& c : cases) {
    const CommandLineResult r = Parse({c.arg});
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.arg << " -> '" << r.error << "'";
  }
}

TEST(CommandLine, ParsesAgainAfterAnError) {
  EXPECT_NE(Parse({"--bogus"}).error, "");
  EXPECT_EQ(Parse({"--fast"}).error, "");
  EXPECT_TRUE(Parse({"--fast"}).options.fast);
}
