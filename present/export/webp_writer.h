// A lossless animated WebP through libwebp's animation encoder, which finds
// each picture's changed rectangle itself. Times are in milliseconds; it
// loops forever.
#pragma once

#include <cstdint>
#include <string>

struct WebPAnimEncoder;

class WebpWriter {
 public:
  WebpWriter() = default;
  WebpWriter(const WebpWriter&) = delete;
  WebpWriter& operator=(const WebpWriter&) = delete;
  ~WebpWriter();

  bool Open(int width, int height, std::string* error);
  // A picture of 0xAARRGGBB pixels shown from `startMs` on.
  bool Add(const uint32_t* pixels, int64_t startMs, std::string* error);
  // The whole file, ending at `endMs`, into `fd` (closed here either way).
  bool Close(int64_t endMs, int fd, std::string* error);

 private:
  WebPAnimEncoder* encoder_ = nullptr;
  int width_ = 0, height_ = 0;
};
