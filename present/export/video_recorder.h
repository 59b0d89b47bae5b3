// --record=FILE: every changed picture becomes one video frame, handed as
// raw Y'CbCr with its time to an ffmpeg child process that encodes it. Times
// follow the machine clock, not the wall clock, counted in refreshes of the
// VGA's own rate, 25,175,000 / (800 x 449) Hz, however fast the host
// rendered them: each frame is shown from its refresh until the next change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "present/common/presenter_options.h"
#include "present/export/video_geometry.h"

// The refresh rate as ffmpeg takes it, exactly: the dot clock over the dots
// per refresh ("25175000/359200").
std::string VideoFrameRate();

struct VideoFormat {
  std::string muxer;                 // ffmpeg's -f
  std::vector<std::string> encoder;  // codec and its settings
  std::string frameRate = VideoFrameRate();  // of the frames written, as ffmpeg takes it
};
// From the file's extension (kRecordExtensions, in any case) and the scale
// of the frames; nullopt for any other extension.
std::optional<VideoFormat> VideoFormatFor(const std::string& file, int scale = 1);

// At a video rate other than the refresh rate, each video frame shows the
// newest refresh at its time, as a display of that rate would: how many
// video frames refresh `frame` fills, counted from `firstFrame` at time 0.
// Rate 0: the refresh rate itself, one each.
int VideoFramesOfRefresh(int64_t frame, int64_t firstFrame, int rate);

// The whole argument vector, program name first; no shell ever sees it.
// outputPath is absolute: ffmpeg gets it behind "file:", so that a name
// never reads as a protocol ("pipe:1.mkv", "x-12:30.mkv") or an option.
// `metadataPath`, if any, is ffmpeg's metadata file of the tags and chapters.
std::vector<std::string> FfmpegArguments(const VideoFormat& format, const VideoGeometry& geometry,
                                         const std::string& outputPath, const std::string& metadataPath = "");

// The tags (title, artist, comment) and a chapter for each section, in
// ffmpeg's metadata format; chapter times in microseconds, the last one
// ending at `endMicros`.
std::string RecordingMetadata(const std::string& program, const std::vector<RecordChapter>& chapters,
                              int64_t endMicros);

