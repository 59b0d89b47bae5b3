// Reading back the trace of a live run that was paused, stepped and seeked,
// against the trace of the unbroken show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct ViewerTrace {
  std::vector<long long> frames;    // presented, in order
  std::vector<std::string> events;  // "pause", "resume", "seek F", in order
  std::vector<std::string> faults;  // frames unlike the unbroken show's, seeks that arrived elsewhere
  std::vector<std::pair<long long, long long>> seeks;  // from the frame shown, to
  std::vector<long long> whilePaused;                  // the frame a pause held, then each shown until the resume
  std::vector<std::string> speeds;                     // each change of the playback speed, as traced ("0.5")
};

inline std::string TraceField(const std::string& line, const std::string& name) {
  const std::regex pattern("\"" + name + "\":(\"[^\"]*\"|[-0-9.]+)");
  std::smatch m;
  if (!std::regex_search(line, m, pattern)) return "";
  std::string v = m[1];
  return v.front() == '"' ? v.substr(1, v.size() - 2) : v;
}

inline ViewerTrace ReadViewerTrace(const std::string& live, const std::string& unbroken) {
  std::map<long long, std::string> reference;
  std::stringstream u(unbroken);
  for (std::string line; std::getline(u, line);)
    if (TraceField(line, "event") == "frame")
      reference[std::stoll(TraceField(line, "frame"))] = TraceField(line, "crc");
  ViewerTrace trace;
  long long seekTo = -1;
  bool paused = false;
  std::stringstream l(live);
  for (std::string line; std::getline(l, line);) {
    const std::string event = TraceField(line, "event");
    if (event == "frame") {
      const long long frame = std::stoll(TraceField(line, "frame"));
      trace.frames.push_back(frame);
      if (paused) trace.whilePaused.push_back(frame);
      const auto r = reference.find(frame);
      if (r == reference.end() || r->second != TraceField(line, "crc"))
        trace.faults.push_back("frame " + std::to_string(frame) + " differs from the unbroken show's");
      if (seekTo >= 0 && frame != seekTo)
        trace.faults.push_back("seek to " + std::to_string(seekTo) + " showed " + std::to_string(frame));
      seekTo = -1;
    } else if (event == "pause" || event == "resume") {
      trace.events.push_back(event);
      paused = event == "pause";
      if (paused && !trace.frames.empty()) trace.whilePaused.push_back(trace.frames.back());
    } else if (event == "speed") {
      trace.speeds.push_back(TraceField(line, "speed"));
    } else if (event == "seek") {
      seekTo = std::stoll(TraceField(line, "frame"));
      trace.events.push_back("seek " + std::to_string(seekTo));
      trace.seeks.emplace_back(trace.frames.empty() ? -1 : trace.frames.back(), seekTo);
    }
  }
  return trace;
}

// The script both presenters' tests type: Space < > . . , ? Space Right Left
// n PageDown p Home Esc, from within the opening picture.
inline void ExpectEveryControlServed(const ViewerTrace& trace) {
  EXPECT_EQ(trace.faults, std::vector<std::string>{});
  EXPECT_EQ(trace.speeds, (std::vector<std::string>{"0.5", "1"})) << "< then >";
  ASSERT_EQ(trace.events.size(), 9u) << testing::PrintToString(trace.events);
  EXPECT_EQ(trace.events[0], "pause");
  EXPECT_EQ(trace.events[2], "resume");
  ASSERT_EQ(trace.seeks.size(), 7u);
  // Held, one on, one more, one back; then on from there.
  ASSERT_EQ(trace.whilePaused.size(), 4u);
  const long long held = trace.whilePaused[0];
  EXPECT_EQ(trace.whilePaused, (std::vector<long long>{held, held + 1, held + 2, held + 1}));
  EXPECT_EQ(trace.seeks[0].second, held + 1);
  EXPECT_EQ(trace.seeks[1].second, trace.seeks[1].first + 350) << "Right: 5 s on";
  EXPECT_EQ(trace.seeks[2].second, std::max(0LL, trace.seeks[2].first - 350)) << "Left: 5 s back";
  EXPECT_EQ(trace.seeks[3].second, 492) << "n: the logo";
  EXPECT_EQ(trace.seeks[4].second, 985) << "Page Down: the credits picture";
  EXPECT_EQ(trace.seeks[5].second, 492) << "p: back to the logo";
  EXPECT_EQ(trace.seeks[6].second, 0) << "Home";
}
