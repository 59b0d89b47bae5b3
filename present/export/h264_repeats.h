// A constant-rate H.264 stream made from only the changed pictures: after
// each coded picture come as many frames that repeat it as it holds, each
// one P-slice whose every macroblock is skipped. A skipped macroblock whose
// neighbours are skipped too predicts no motion from the newest reference,
// so such a frame is an exact copy of the one before, costs the encoder
// nothing and the file a few bytes. The copies are reference frames, so the
// frame_num of every later slice is counted on past them.
//
// Taken as x264 writes it without B-frames: Annex B, CAVLC (an all-skip
// slice is then one number), one reference frame (so that a copy standing
// in as the newest reference is the picture the encoder meant), picture
// order from frame_num (type 2), no reference reordering or marking of its
// own. Anything else is refused, by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The bits of a NAL unit's payload, emulation prevention already removed:
// fixed-width fields, and Exp-Golomb numbers (ue, se). Reading past the end
// gives zeros and sets Failed().
class RbspReader {
 public:
  explicit RbspReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t Bits(int count);
  uint32_t Ue();
  int32_t Se();
  size_t BitPosition() const { return bit_; }
  bool Failed() const { return failed_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t bit_ = 0;
  bool failed_ = false;
};

class RbspWriter {
 public:
  void Bits(uint32_t value, int count);
  void Ue(uint32_t value);
  void Se(int32_t value);
  // The stop bit, then zeros to the byte's end.
  void TrailingBits();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 8;  // bits taken in the last byte
};

// A NAL unit's bytes without its emulation prevention bytes (the 03 after
// 00 00), and back: an 03 after every 00 00 that a byte 00 to 03 follows,
// and after a final 00 00.
std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> nal);
void AppendWithEmulationPrevention(std::span<const uint8_t> rbsp, std::vector<uint8_t>* out);

// Splices an Annex B stream: `holds[i]` is how many frames of the rate the
// i-th coded picture lasts (1: none repeated). The result goes to `write`
// in pieces, each start code included. False: the stream was refused or
// did not match `holds` (*error says why), or `write` returned false
// (*error left empty).
bool SpliceRepeats(std::span<const uint8_t> stream, const std::vector<int64_t>& holds,
                   const std::function<bool(std::span<const uint8_t>)>& write, std::string* error);
