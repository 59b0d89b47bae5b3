// A spliced stream on its way to ffmpeg: gathered into pieces of about
// 1 MiB, so that it goes in a few large writes instead of one a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class SpliceOutput {
 public:
  using Write = std::function<bool(std::span<const uint8_t>)>;
  // `error` is the splice's own: a refused write leaves it empty, the
  // refusal being the writer's to tell.
  SpliceOutput(const Write& write, std::string* error) : write_(write), error_(error) {}

  std::vector<uint8_t>& Bytes() { return bytes_; }
  // After bytes were added; false if a piece was passed on and refused.
  bool Added() { return bytes_.size() < kPiece || Flush(); }
  // Whatever is gathered, passed on.
  bool Flush() {
    if (bytes_.empty()) return true;
    const bool written = write_(bytes_);
    bytes_.clear();
    if (!written) error_->clear();
    return written;
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  const Write& write_;
  std::string* error_;
  std::vector<uint8_t> bytes_;
};
