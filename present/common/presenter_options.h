// What a presenter is told when it opens: the person's choices that concern
// the picture, and the length of what is coming.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Larger recordings take more memory and time than they are worth.
constexpr int kMaxRecordScale = 8;
constexpr int kMaxRecordWidth = 7680, kMaxRecordHeight = 4320;

// The kinds of file --record writes, by the name's ending in any case: the
// command line refuses every other name before anything starts, and the
// recorder chooses its format by these. The videos are made by ffmpeg, the
// animated clips (.gif, .webp) in the program itself.
inline constexpr std::array<std::string_view, 5> kRecordExtensions = {".mkv", ".mp4", ".webm", ".gif", ".webp"};

// The one of kRecordExtensions that `file` ends in; "" if none.
inline std::string_view RecordExtension(const std::string& file) {
  for (std::string_view extension : kRecordExtensions) {
    if (file.size() < extension.size()) continue;
    const std::string_view end = std::string_view(file).substr(file.size() - extension.size());
    bool same = true;
    for (size_t i = 0; i < end.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(end[i])) == extension[i];
    if (same) return extension;
  }
  return {};
}

// For a name that does not: every one of kRecordExtensions, in order (a
// test holds it to the list). A constant, for the page carries it too.
inline constexpr const char* kRecordExtensionsNeeded = "the file name must end in .mkv, .mp4, .webm, .gif or .webp";
inline std::string RecordExtensionsNeeded() { return kRecordExtensionsNeeded; }

// A section's start in a recording: its name and the refreshes since the
// recording's first.
struct RecordChapter {
  std::string name;
  int64_t frame = 0;
};

// How the picture is drawn where it is enlarged: sharp square-edged pixels,
// or as a CRT showed it (crt_look.h).
enum class PictureLook { Sharp, Crt };

// A recording shows scanlines only from this many times the size: below it
// a source row has too few video lines for a line and a gap.
constexpr int kMinCrtRecordScale = 3;

struct PresenterOptions {
  bool squarePixels = false;              // show the 320x200 frame 8:5 instead of 4:3
  std::string recordFile;                 // the video file to record into
  int recordScale = 1;                    // the recording's size, in multiples of 320x240: 1..kMaxRecordScale
  int recordWidth = 0, recordHeight = 0;  // or a size of its own (even); 0: by the scale
  int64_t expectedFrames = 0;             // refreshes the show presents from start to end, for progress
  int recordRate = 0;                     // the recording's frames a second; 0: one frame per refresh
  bool recordLossless = false;            // a video without loss, in 4:4:4
  std::vector<RecordChapter> chapters;    // the sections a recording holds
  std::string program;                    // "tarnwick2d VERSION", for a recording's tags
  bool fullscreen = false;                // the window starts fullscreen
  std::string colours;                    // the terminal's colours: "24bit", "256", "16", "2"; "": as detected
  std::string terminalGraphics;  // how the terminal draws the picture: "kitty", "sixel", "symbols"; "": as detected
  PictureLook look = PictureLook::Sharp;  // the window's and the recording's
};

// Whether a --record file names an animated clip, made in the program,
// rather than a video made by ffmpeg.
inline bool IsAnimationFile(const std::string& file) {
  const std::string_view extension = RecordExtension(file);
  return extension == ".gif" || extension == ".webp";
}
