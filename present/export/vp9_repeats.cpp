/*
 * Checks a VP9 stream packet by packet and writes it out again with each picture followed by its
 * repeats. SpliceVp9Repeats hands the work to one Splicer: Run checks the holds, writes the file
 * header and cuts the stream into packets, Picture finds a reference slot that holds the packet's
 * picture, and Put writes the packet and its repeats to the shared output. A Splicer serves one
 * Run only, since its counters and slot mask carry on from frame to frame.
 */
#include "present/export/vp9_repeats.h"

#include <bit>
#include <cstring>

// Its fields are plain bits, most significant first, as H.264's are.
#include "present/export/h264_repeats.h"
#include "present/export/ivf_file.h"
#include "present/export/splice_output.h"

namespace {

constexpr uint32_t kSyncCode = 0x498342;
constexpr uint32_t kRgb = 7;  // the colour space without chroma planes

// A frame cut short within the code reads as synced: that it ends early is
// the fault to name.
bool Synced(RbspReader* r) { return r->Bits(24) == kSyncCode || r->Failed(); }

// The colour fields of an intra-only frame, outside profile 0.
bool SkipColourConfig(RbspReader* r, int profile) {
  if (profile >= 2) r->Bits(1);  // 10 or 12 bits
  const bool oddProfile = (profile & 1) != 0;
  // RGB has no range or subsampling bits, so those are read only for the other colour spaces. In
  // an odd profile a reserved bit follows either way and must be 0.
  if (r->Bits(3) != kRgb) {
    r->Bits(1);  // range
    if (oddProfile) r->Bits(2);
  }
  return !oddProfile || r->Bits(1) == 0;
}

// A packet that ends in a superframe index: its last byte 110xxxxx, repeated
// where the index begins.
bool IsSuperframe(std::span<const uint8_t> frame) {
  // The packet must not be empty, which Picture rules out before it asks.
  const uint8_t marker = frame.back();
  if ((marker & 0xe0) != 0xc0) return false;
  // Two marker bytes around a table of sizes: 0xc9 has 1 in bits 3-4 and 1 in bits 0-2, so 2 bytes
  // for each of 2 frames, and the index is 2 + 2 * 2 = 6 bytes long.
  const size_t index = 2 + static_cast<size_t>((marker >> 3 & 3) + 1) * static_cast<size_t>((marker & 7) + 1);
  return frame.size() >= index && frame[frame.size() - index] == marker;
}

class Splicer {
 public:
  Splicer(const std::vector<int64_t>& holds, const SpliceOutput::Write& write, std::string* error)
      : holds_(holds), error_(error), out_(write, error) {}

  bool Run(std::span<const uint8_t> ivf) {
    std::string why;
    const std::optional<size_t> headerSize = IvfFramesStart(ivf, "the stream", &why);
    if (!headerSize) return Refuse(why);
    uint64_t frames = 0;
    // The holds are summed before anything is written, because the file header in front needs the
    // total: holds of 3, 1 and 2 make 6 frames.
    for (const int64_t hold : holds_) {
      if (hold < 1) return Refuse("a picture was sent to last no frames");
      frames += static_cast<uint64_t>(hold);
    }
    // The header as it came, its length the usual one and the frame count
    // the spliced stream's.
    PutIvfHeader(ivf, frames, &out_.Bytes());
    for (size_t at = *headerSize; at < ivf.size();) {
      // Both length checks subtract from what is left instead of adding to `at`, so a huge size
      // field cannot wrap the sum round.
      if (ivf.size() - at < kIvfFrameHeader) return Refuse(Frame() + "'s IVF header is cut short");
      const size_t size = IvfNumber(ivf, at, 4);
      at += kIvfFrameHeader;
      if (size > ivf.size() - at) return Refuse(Frame() + " runs past the stream's end: the stream is cut short");
      if (!Picture(ivf.subspan(at, size))) return false;
      at += size;
    }
    if (pictures_ != holds_.size())
      return Refuse("the stream holds " + std::to_string(pictures_) + " pictures, " + std::to_string(holds_.size()) +
                    " were sent");
    return out_.Flush();
  }

 private:
  std::string Frame() const { return "frame " + std::to_string(pictures_); }

  bool Refuse(const std::string& why) {
    *error_ = why;
    return false;
  }

  bool Picture(std::span<const uint8_t> frame) {
    if (frame.empty()) return Refuse(Frame() + " is empty");
    if (IsSuperframe(frame))
      return Refuse(Frame() + " is a superframe, hidden frames packed with a shown one; repeats need one shown frame "
                              "a packet (libvpx without look-ahead)");
    std::string why;
    const std::optional<Vp9FrameHeader> header = ReadVp9FrameHeader(frame, &why);
    if (!header) return Refuse(Frame() + " is damaged: " + why);
    if (!header->showFrame)
      return Refuse(Frame() + " is hidden (show_frame 0); repeats need every frame shown (libvpx without look-ahead)");
    int slot = header->shownSlot;
    if (header->showExisting) {
      if ((filled_ >> slot & 1) == 0)
        return Refuse(Frame() + " shows slot " + std::to_string(slot) + ", which holds no picture");
    } else {
      if (!header->keyFrame && filled_ == 0) return Refuse("the stream does not begin with a key frame");
      if (header->refreshSlots == 0)
        return Refuse(Frame() + " is stored in no reference slot (refresh_frame_flags 0), so none holds it to show "
                                "again");
      // Every slot in the mask gets the same picture, so the lowest will do: 0x0c gives slot 2, a
      // key frame's 0xff slot 0.
      slot = std::countr_zero(header->refreshSlots);
      filled_ = static_cast<uint8_t>(filled_ | header->refreshSlots);
    }
    if (pictures_ >= holds_.size())
      return Refuse("the stream holds more pictures than the " + std::to_string(holds_.size()) + " sent");
    const int64_t hold = holds_[pictures_++];
    if (!Put(frame)) return false;
    const std::vector<uint8_t> repeat = Vp9ShowExistingFrame(header->profile, slot);
    // A hold of 3 writes the frame and two repeats. They must go out before the next coded frame,
    // which may overwrite the slot.
    for (int64_t k = 1; k < hold; ++k)
      if (!Put(repeat)) return false;
    return true;
  }

  // A frame, numbered the next of the rate.
  bool Put(std::span<const uint8_t> frame) {
    std::vector<uint8_t>& out = out_.Bytes();
    PutIvfNumber(frame.size(), 4, &out);
    // The number in the incoming frame header is dropped: with holds of 3 and 1, the two pictures
    // get 0 and 3.
    PutIvfNumber(next_++, 8, &out);
    out.insert(out.end(), frame.begin(), frame.end());
    return out_.Added();
  }

  const std::vector<int64_t>& holds_;
  std::string* error_;
  SpliceOutput out_;
  size_t pictures_ = 0;  // read so far
  uint64_t next_ = 0;    // the number of the next frame written
  uint8_t filled_ = 0;   // the slots a decoded frame is in
};

}  // namespace

std::optional<Vp9FrameHeader> ReadVp9FrameHeader(std::span<const uint8_t> frame, std::string* why) {
  RbspReader r(frame);
  if (r.Bits(2) != 2) {
    *why = "it does not begin with a frame marker";
    return std::nullopt;
  }
  Vp9FrameHeader h;
  h.profile = static_cast<int>(r.Bits(1));
  h.profile |= static_cast<int>(r.Bits(1)) << 1;
  if (h.profile == 3 && r.Bits(1) != 0) {
    *why = "a reserved bit is set";
    return std::nullopt;
  }
  h.showExisting = r.Bits(1) != 0;
  if (h.showExisting) {
    h.shownSlot = static_cast<int>(r.Bits(3));
    h.showFrame = true;
  } else {
    h.keyFrame = r.Bits(1) == 0;
    h.showFrame = r.Bits(1) != 0;
    const bool errorResilient = r.Bits(1) != 0;
    bool synced = true;
    if (h.keyFrame) {
      synced = Synced(&r);
      // A key frame carries no refresh flags and is stored in all eight slots.
      h.refreshSlots = 0xff;
    } else {
      // The intra-only bit exists only in a hidden frame; the short circuit keeps the reader in
      // step for a shown one.
      h.intraOnly = !h.showFrame && r.Bits(1) != 0;
      if (!errorResilient) r.Bits(2);  // reset_frame_context
      // Profile 0 has no colour fields here: its intra-only frames are 4:2:0.
      if (h.intraOnly) synced = Synced(&r) && (h.profile == 0 || SkipColourConfig(&r, h.profile));
      h.refreshSlots = static_cast<uint8_t>(r.Bits(8));
    }
    if (!synced) {
      *why = "its sync code or colour fields are wrong";
      return std::nullopt;
    }
  }
  if (r.Failed()) {
    *why = "its header ends early";
    return std::nullopt;
  }
  return h;
}

// Profile 0 and slot 2 give the bits 10 0 0 1 010, or 0x8a; profile 3 has a reserved 0 after its
// profile bits, which makes nine bits.
std::vector<uint8_t> Vp9ShowExistingFrame(int profile, int slot) {
  RbspWriter w;
  w.Bits(2, 2);
  w.Bits(static_cast<uint32_t>(profile) & 1u, 1);
  w.Bits(static_cast<uint32_t>(profile) >> 1 & 1u, 1);
  if (profile == 3) w.Bits(0, 1);
  w.Bits(1, 1);
  w.Bits(static_cast<uint32_t>(slot), 3);
  return w.Bytes();
}

bool SpliceVp9Repeats(std::span<const uint8_t> ivf, const std::vector<int64_t>& holds,
                      const std::function<bool(std::span<const uint8_t>)>& write, std::string* error) {
  // Emptied first, since an empty message is how the caller tells a failed write from a refusal.
  error->clear();
  return Splicer(holds, write, error).Run(ivf);
}
