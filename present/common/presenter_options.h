// What a presenter is told when it opens: the person's choices that concern
// the picture, and the length of what is coming.
#pragma once

#include <cstdint>
#include <string>

// Larger recordings take more memory and time than they are worth.
constexpr int kMaxRecordScale = 8;

struct PresenterOptions {
  bool squarePixels = false;  // show the 320x200 frame 8:5 instead of 4:3
  std::string recordFile;     // the video file to record into
  int recordScale = 1;        // the recording's size, in multiples of 320x240: 1..kMaxRecordScale
  int64_t expectedFrames = 0;  // refreshes the show presents from start to end, for progress
  int recordRate = 0;         // the recording's frames a second; 0: one frame per refresh
  bool fullscreen = false;    // the window starts fullscreen
  std::string colours;        // the terminal's colours: "24bit", "256", "16"; "": as detected
};
