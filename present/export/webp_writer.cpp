/*
 * Collects pictures in libwebp's animation encoder and writes the finished file in one go. Open
 * must succeed first, then Add takes the pictures in order of time, and Close, called once at the
 * end, assembles the file in memory and writes it out. The encoder lives until the destructor,
 * which frees it whether or not Close was reached.
 */
#include "present/export/webp_writer.h"

#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>

WebpWriter::~WebpWriter() {
  if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
}

bool WebpWriter::Open(int width, int height, std::string* error) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    *error = "writing the WebP: the libwebp found is not the one built against";
    return false;
  }
  options.anim_params.loop_count = 0;  // for ever
  options.allow_mixed = 0;             // lossless throughout
  encoder_ = WebPAnimEncoderNew(width, height, &options);
  if (encoder_ == nullptr) {
    *error = "writing the WebP: cannot start the encoder";
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool WebpWriter::Add(const uint32_t* pixels, int64_t startMs, std::string* error) {
  WebPConfig config;
  WebPConfigInit(&config);
  // Lossless, with the least effort: the pictures are flat colour, which
  // compresses well without searching.
  config.lossless = 1;
  config.method = 0;
  config.quality = 0;
  // Keeps the colour of fully transparent pixels, which libwebp may otherwise change.
  config.exact = 1;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  // The encoder copies the picture; ours is only read.
  picture.argb = const_cast<uint32_t*>(pixels);
  // Counted in pixels, not bytes.
  picture.argb_stride = width_;
  if (!WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(startMs), &config)) {
    const char* said = WebPAnimEncoderGetError(encoder_);
    *error = std::string("writing the WebP: ") + (said != nullptr ? said : "the encoder failed");
    return false;
  }
  return true;
}

bool WebpWriter::Close(int64_t endMs, int fd, std::string* error) {
  WebPData data;
  WebPDataInit(&data);
  // A picture lasts until the next one's time, so the null picture gives the last its end: begun
  // at 500 and closed at 800, it shows for 300 ms.
  bool ok = WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(endMs), nullptr) &&
            WebPAnimEncoderAssemble(encoder_, &data);
  if (!ok) {
    const char* said = WebPAnimEncoderGetError(encoder_);
    *error = std::string("writing the WebP: ") + (said != nullptr ? said : "the encoder failed");
  }
  size_t done = 0;
  while (ok && done < data.size) {
    const ssize_t n = ::write(fd, data.bytes + done, data.size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an I/O error, or the loop might never end.
    if (n <= 0) {
      *error = std::string("writing the WebP: ") + std::strerror(n < 0 ? errno : EIO);
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  WebPDataClear(&data);
  // Closed even after a failure, but its own error is reported only when there was no earlier one.
  if (::close(fd) != 0 && ok) {
    *error = std::string("writing the WebP: ") + std::strerror(errno);
    ok = false;
  }
  return ok;
}
