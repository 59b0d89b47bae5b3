// --record=FILE: every changed picture becomes one video frame, handed as
// raw Y'CbCr with its time to an ffmpeg child process that encodes it. Times
// follow the machine clock, not the wall clock, counted in refreshes of the
// VGA's own rate, 25,175,000 / (800 x 449) Hz, however fast the host
// rendered them: each frame is shown from its refresh until the next change.
// VP9, which codes a small picture on one thread however many it is given,
// is dealt out in chunks to up to three encoders side by side, each chunk
// beginning with a key frame, and joined afterwards (ivf_chunks.h).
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
  std::string muxer;                         // ffmpeg's -f
  std::vector<std::string> encoder;          // codec and its settings
  std::vector<std::string> muxerOptions;     // the container's settings
  std::string frameRate = VideoFrameRate();  // of the frames written, as ffmpeg takes it
  // Every frame of the rate in the file, a picture that holds repeated (for
  // editors); otherwise a frame only where the picture changes. The
  // recorder then encodes only the changed pictures and splices the
  // repeats in afterwards, which costs the encoder nothing: in H.264 as
  // frames of skipped macroblocks (h264_repeats.h), in VP9 as frames that
  // show a reference again (vp9_repeats.h).
  bool constantRate = false;
};
// Whether the format's encoder is VP9's (else H.264's).
bool EncodesVp9(const VideoFormat& format);
// From the file's extension (kRecordExtensions, in any case) and the scale
// of the frames; nullopt for any other extension.
std::optional<VideoFormat> VideoFormatFor(const std::string& file, int scale = 1, bool lossless = false);

// A constant frame rate, exactly: frames / seconds a second.
struct VideoRate {
  int64_t frames = 0;  // 0: no constant rate, a frame only where the picture changes
  int64_t seconds = 1;
};
// --record-rate's value as a rate: 60, 50, 30, or 70 for the show's own
// refresh rate, 125875/1796 (70.086) Hz; 0 for none.
VideoRate VideoRateOf(int hz);
// "60" or "125875/1796", as ffmpeg takes a rate.
std::string VideoRateText(VideoRate rate);

// At a constant rate each video frame shows the newest refresh at its time,
// as a display of that rate would: the first video frame due at or after
// the start of refresh `frame`, counted from `firstFrame` at time 0. The
// frames of a refresh run from its own first one to the next refresh's.
int64_t FirstVideoFrameOf(int64_t frame, int64_t firstFrame, VideoRate rate);

// The whole argument vector, program name first; no shell ever sees it.
// outputPath is absolute: ffmpeg gets it behind "file:", so that a name
// never reads as a protocol ("pipe:1.mkv", "x-12:30.mkv") or an option.
// `metadataPath`, if any, is ffmpeg's metadata file of the tags and chapters.
// One ffmpeg that encodes and muxes, for a recording at the show's own
// times (a constant rate goes through the two runs below).
std::vector<std::string> FfmpegArguments(const VideoFormat& format, const VideoGeometry& geometry,
                                         const std::string& outputPath, const std::string& metadataPath = "");

// At a constant rate (and for VP9 always), the two ffmpeg runs. The first
// encodes the changed pictures as they come (with their times, so that key
// frames fall every 10 s of video) to a raw H.264 stream, or one encoder's
// chunks of VP9 in IVF, on its standard output; the second reads the
// stream (with its repeats at a constant rate, else with each frame's
// time) from its standard input and only puts it into the container, tags
// and chapters beside it.
std::vector<std::string> FfmpegStreamArguments(const VideoFormat& format, const VideoGeometry& geometry);
std::vector<std::string> FfmpegMuxArguments(const VideoFormat& format, const VideoGeometry& geometry,
                                            const std::string& outputPath, const std::string& metadataPath = "");

// The tags (title, artist, comment) and a chapter for each section, in
// ffmpeg's metadata format; chapter times in microseconds, the last one
// ending at `endMicros`.
std::string RecordingMetadata(const std::string& program, const std::vector<RecordChapter>& chapters,
                              int64_t endMicros);
