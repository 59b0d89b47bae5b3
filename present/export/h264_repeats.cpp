/*
 * Lengthens the pictures of an H.264 byte stream by inserting frames that repeat them, without
 * re-encoding. The bit reader and writer decode and build headers; Splicer walks the NAL units,
 * remembers the parameter sets, and after each picture adds skipped P-slices until its hold is
 * filled. Inserted frames use up frame_num values, so the slices that follow are renumbered in
 * place. Streams with features that would break this scheme are refused with a message.
 */
#include "present/export/h264_repeats.h"

#include <array>
#include <optional>

#include "present/export/splice_output.h"

// Takes the highest bit first. Reading past the end yields zeros and sets failed_, so a caller can
// parse a whole header and check once at the end.
uint32_t RbspReader::Bits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++bit_) {
    uint32_t b = 0;
    if (bit_ / 8 < bytes_.size()) {
      b = (bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
    } else {
      failed_ = true;
    }
    value = value << 1 | b;
  }
  return value;
}

// Exp-Golomb: a run of zeros, a one, then as many bits as there were zeros. For 00101 that is two
// zeros and the bits 01, so 3 + 1 = 4.
uint32_t RbspReader::Ue() {
  int zeros = 0;
  while (Bits(1) == 0) {
    // Past the end the reader gives zeros without limit, so failed_ has to stop the loop. With 31
    // zeros the largest value still fits 32 bits.
    if (failed_ || ++zeros > 31) {
      failed_ = true;
      return 0;
    }
  }
  if (zeros == 0) return 0;
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
}

// Codes alternate in sign: 1, 2, 3, 4 stand for 1, -1, 2, -2. The sum is done in 64 bits so that
// adding one cannot wrap.
int32_t RbspReader::Se() {
  const uint32_t k = Ue();
  const auto half = static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2);
  return k % 2 == 1 ? half : -half;
}

void RbspWriter::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    // A byte is added only when the last one is full, and starts at zero, so bits can simply be
    // ORed in.
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((value >> i) & 1u) << (7 - used_));
    ++used_;
  }
}

void RbspWriter::Ue(uint32_t value) {
  // For value 4, coded is 5 (101) and length 2, which writes 00, 1, 01. The 64-bit type holds the
  // sum even for the largest value.
  const uint64_t coded = uint64_t{value} + 1;
  int length = 0;
  while ((coded >> length) > 1) ++length;
  Bits(0, length);
  // The leading one and the `length` bits under it; split so no shift exceeds 32.
  Bits(1, 1);
  Bits(static_cast<uint32_t>(coded & ((uint64_t{1} << length) - 1)), length);
}

void RbspWriter::Se(int32_t value) {
  const int64_t v = value;
  Ue(static_cast<uint32_t>(v > 0 ? 2 * v - 1 : -2 * v));
}

void RbspWriter::TrailingBits() {
  // A one marks the end of the payload; zeros then fill the byte.
  Bits(1, 1);
  if (used_ < 8) Bits(0, 8 - used_);
}

std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> nal) {
  std::vector<uint8_t> rbsp;
  rbsp.reserve(nal.size());
  int zeros = 0;
  for (const uint8_t b : nal) {
    if (zeros >= 2 && b == 3) {
      // The count restarts, so 00 00 03 00 00 03 loses both of its 03 bytes.
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    rbsp.push_back(b);
  }
  return rbsp;
}

void AppendWithEmulationPrevention(std::span<const uint8_t> rbsp, std::vector<uint8_t>* out) {
  int zeros = 0;
  for (const uint8_t b : rbsp) {
    // After two zeros, a byte of 0 to 3 could look like a start code or an escape, so 03 goes in
    // between: 00 00 01 becomes 00 00 03 01.
    if (zeros >= 2 && b <= 3) {
      out->push_back(3);
      zeros = 0;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out->push_back(b);
  }
  // A payload ending in 00 00 (CABAC's padding) would run into the start
  // code that follows.
  if (zeros >= 2) out->push_back(3);
}

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// Compared with the low five bits of a NAL unit's first byte. Nal also uses some as the ends of
// ranges: 2 to 4 for partitions, 14 to 18 for units that may open an access unit.
enum NalType : int {
  kSlice = 1,
  kPartitionA = 2,
  kPartitionC = 4,
  kIdrSlice = 5,
  kSei = 6,
  kSpsType = 7,
  kPpsType = 8,
  kDelimiter = 9,
  kEndOfSequence = 10,
  kEndOfStream = 11,
  kPrefix = 14,
  kReserved18 = 18,
};
// Slice types as they are after the remainder by 5, since the codes 5 to 9 mean the same types
// again.
enum SliceType : uint32_t { kP = 0, kB = 1, kI = 2, kSp = 3, kSi = 4 };

struct Sps {
  // Stays 1, which is 4:2:0, for profiles whose SPS does not code a chroma format.
  int chromaArrayType = 1;
  int log2MaxFrameNum = 4;
  uint32_t picSizeInMbs = 0;
};

struct Pps {
  uint32_t spsId = 0;
  uint32_t numRefIdxL0Default = 1;
  bool weightedPred = false;
  bool deblockingControl = false;
  bool redundantPicCount = false;
};

// An SPS of these profiles has extra fields after its id. A wrong answer here would shift every
// field read after them.
bool HighProfile(uint32_t profile) {
  constexpr std::array<uint32_t, 13> kHigh = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  for (const uint32_t p : kHigh)
    if (p == profile) return true;
  return false;
}

void SkipScalingList(RbspReader* r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    // Once next becomes 0, no more deltas are coded for the list, so none may be read. A first
    // delta of -8 does that at once: (8 - 8 + 256) % 256 = 0.
    if (next != 0) next = (last + r->Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// Holds the state of one pass over a stream: the parameter sets seen, the picture now open, and
// the last frame number written. A picture stays open across its slices and is closed by the first
// unit that cannot belong to it, or by the end of the stream.
class Splicer {
 public:
  Splicer(const std::vector<int64_t>& holds, const SpliceOutput::Write& write, std::string* error)
      : holds_(holds), error_(error), out_(write, error) {}

  bool Run(std::span<const uint8_t> stream) {
    size_t at = NextStartCode(stream, 0);
    while (at < stream.size()) {
      const size_t begin = at + 3;
      const size_t next = NextStartCode(stream, begin);
      size_t end = next;
      // Zeros before a start code belong to it (a four-byte start code).
      while (end > begin && stream[end - 1] == 0) --end;
      // Empty units are skipped, so Nal can rely on a first byte.
      if (end > begin && !Nal(stream.subspan(begin, end - begin))) return false;
      at = next;
    }
    // No unit follows the last picture to close it, so its repeats are added here.
    if (inPicture_ && !EndPicture()) return false;
    // Catches too few pictures; Slice refuses one too many as soon as it begins.
    if (pictures_ != holds_.size())
      return Refuse("the stream holds " + std::to_string(pictures_) + " pictures, " + std::to_string(holds_.size()) +
                    " were sent");
    return out_.Flush();
  }

 private:
  // The next 00 00 01 at or after `from`, or the stream's size.
  static size_t NextStartCode(std::span<const uint8_t> s, size_t from) {
    for (size_t i = from; i + 3 <= s.size();) {
      // A third byte above 1 cannot be part of any 00 00 01, so all three positions that would
      // include it are passed over.
      if (s[i + 2] > 1) {
        i += 3;
      } else if (s[i + 2] == 1 && s[i + 1] == 0 && s[i] == 0) {
        return i;
      } else {
        ++i;
      }
    }
    return s.size();
  }

  bool Refuse(const std::string& why) {
    *error_ = why;
    return false;
  }

  bool Nal(std::span<const uint8_t> nal) {
    const int type = nal[0] & 0x1f;
    // What may start a new access unit ends the picture before it.
    if (inPicture_ && (type == kSei || type == kSpsType || type == kPpsType || type == kDelimiter ||
                       type == kEndOfSequence || type == kEndOfStream || (type >= kPrefix && type <= kReserved18))) {
      // The repeats have to be written before this unit, which already belongs to what comes next.
      if (!EndPicture()) return false;
    }
    if (type >= kPartitionA && type <= kPartitionC) return Refuse("the stream has data partitions");
    if (type == kSpsType) return ReadSps(nal) && Copy(nal);
    if (type == kPpsType) return ReadPps(nal) && Copy(nal);
    if (type == kSlice || type == kIdrSlice) return Slice(nal);
    return Copy(nal);
  }

  bool ReadSps(std::span<const uint8_t> nal) {
    const std::vector<uint8_t> rbsp = WithoutEmulationPrevention(nal);
    RbspReader r(rbsp);
    r.Bits(8);
    const uint32_t profile = r.Bits(8);
    r.Bits(16);
    const uint32_t id = r.Ue();
    Sps sps;
    if (HighProfile(profile)) {
      sps.chromaArrayType = static_cast<int>(r.Ue());
      if (sps.chromaArrayType == 3 && r.Bits(1) != 0) return Refuse("the stream codes its colour planes separately");
      r.Ue();
      r.Ue();
      r.Bits(1);
      if (r.Bits(1) != 0) {
        // There are 12 lists for 4:4:4 and 8 otherwise; the first six have 16 entries, the rest
        // 64.
        for (int i = 0; i < (sps.chromaArrayType != 3 ? 8 : 12); ++i)
          if (r.Bits(1) != 0) SkipScalingList(&r, i < 6 ? 16 : 64);
      }
    }
    sps.log2MaxFrameNum = static_cast<int>(r.Ue()) + 4;
    const uint32_t pocType = r.Ue();
    // With type 2 the output order follows the decoding order, so an inserted frame needs no order
    // count and none has to be rewritten in the slices after it.
    if (pocType != 2)
      return Refuse("the stream orders its pictures by pic_order_cnt_type " + std::to_string(pocType) +
                    "; repeats need type 2 (no B-frames)");
    r.Ue();  // max_num_ref_frames
    r.Bits(1);
    const uint32_t width = r.Ue() + 1, height = r.Ue() + 1;
    if (r.Bits(1) == 0) return Refuse("the stream is interlaced");
    // One check covers all the reads above, and keeps the id within the array before it is used as
    // an index.
    if (r.Failed() || id >= sps_.size() || sps.log2MaxFrameNum > 16) return Refuse("the stream's SPS is damaged");
    sps.picSizeInMbs = width * height;
    sps_[id] = sps;
    return true;
  }

  bool ReadPps(std::span<const uint8_t> nal) {
    const std::vector<uint8_t> rbsp = WithoutEmulationPrevention(nal);
    RbspReader r(rbsp);
    r.Bits(8);
    const uint32_t id = r.Ue();
    Pps pps;
    pps.spsId = r.Ue();
    // The inserted frames code their skipped macroblocks as one run length, which exists only in
    // CAVLC slices.
    if (r.Bits(1) != 0) return Refuse("the stream uses CABAC; repeats need CAVLC (x264's cabac=0)");
    r.Bits(1);
    if (r.Ue() != 0) return Refuse("the stream has slice groups");
    pps.numRefIdxL0Default = r.Ue() + 1;
    r.Ue();
    pps.weightedPred = r.Bits(1) != 0;
    r.Bits(2);
    r.Se();
    r.Se();
    r.Se();
    pps.deblockingControl = r.Bits(1) != 0;
    r.Bits(1);
    pps.redundantPicCount = r.Bits(1) != 0;
    // Slice dereferences the SPS on the strength of this check, as an entry once set is never
    // emptied.
    if (r.Failed() || id >= pps_.size() || pps.spsId >= sps_.size() || !sps_[pps.spsId])
      return Refuse("the stream's PPS is damaged or names no SPS");
    pps_[id] = pps;
    return true;
  }

  // Parses the header as far as the reference marking, to check that the slice fits the scheme and
  // to find its frame_num. No state changes until the whole header has passed.
  bool Slice(std::span<const uint8_t> nal) {
    const int type = nal[0] & 0x1f, refIdc = nal[0] >> 5 & 3;
    const bool idr = type == kIdrSlice;
    std::vector<uint8_t> rbsp = WithoutEmulationPrevention(nal);
    RbspReader r(rbsp);
    r.Bits(8);
    const uint32_t firstMb = r.Ue();
    const uint32_t sliceType = r.Ue() % 5;
    const uint32_t ppsId = r.Ue();
    if (ppsId >= pps_.size() || !pps_[ppsId]) return Refuse("a slice names no PPS");
    const Pps pps = *pps_[ppsId];
    const Sps sps = *sps_[pps.spsId];
    // The position counts from the header byte in the unescaped data, so it can address rbsp
    // directly when the field is overwritten.
    const size_t frameNumAt = r.BitPosition();
    const uint32_t codedFrameNum = r.Bits(sps.log2MaxFrameNum);
    if (idr) r.Ue();
    if (pps.redundantPicCount) r.Ue();
    if (sliceType == kB) return Refuse("the stream has B-slices");
    uint32_t refs = pps.numRefIdxL0Default;
    if (sliceType == kP || sliceType == kSp) {
      if (r.Bits(1) != 0) refs = r.Ue() + 1;
    }
    if (sliceType != kI && sliceType != kSi && r.Bits(1) != 0) return Refuse("the stream reorders its reference list");
    if (pps.weightedPred && (sliceType == kP || sliceType == kSp)) SkipWeights(&r, sps, refs);
    // When every picture is a reference frame, frame_num rises by exactly one per picture, which
    // the renumbering below counts on.
    if (refIdc == 0) return Refuse("the stream has pictures that are not reference frames");
    if (idr) {
      r.Bits(1);
      if (r.Bits(1) != 0) return Refuse("the stream has long-term reference frames");
    } else if (r.Bits(1) != 0) {
      return Refuse("the stream marks its reference frames itself");
    }
    if (r.Failed()) return Refuse("a slice header ends early");

    // A slice that starts at macroblock 0 opens a new picture, so the open one gets its repeats
    // first.
    if (inPicture_ && firstMb == 0 && !EndPicture()) return false;
    if (!inPicture_) {
      if (pictures_ >= holds_.size())
        return Refuse("the stream holds more pictures than the " + std::to_string(holds_.size()) + " sent");
      inPicture_ = true;
      // An IDR picture restarts at 0. If it is held for 3 frames, its repeats take 1 and 2, and
      // the next picture, coded as 1, becomes 3. With a 4-bit field, 15 is followed by 0.
      frameNum_ = idr ? 0 : (lastFrameNum_ + 1) % (uint32_t{1} << sps.log2MaxFrameNum);
      picture_ = {sps, pps, ppsId, refIdc};
    }
    // The frame_num field is of fixed width: written over in place.
    if (codedFrameNum == frameNum_) return Copy(nal);
    for (int i = 0; i < sps.log2MaxFrameNum; ++i) {
      const size_t bit = frameNumAt + static_cast<size_t>(i);
      // Bits count from the top of each byte: bit 13 lies in byte 1 under mask 0x04.
      const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
      const bool one = (frameNum_ >> (sps.log2MaxFrameNum - 1 - i) & 1u) != 0;
      rbsp[bit / 8] = static_cast<uint8_t>(one ? rbsp[bit / 8] | mask : rbsp[bit / 8] & ~mask);
    }
    // The new bits can create or remove runs that need escaping, so the unit is escaped again, not
    // patched in its original bytes.
    return CopyRbsp(rbsp);
  }

  static void SkipWeights(RbspReader* r, const Sps& sps, uint32_t refs) {
    r->Ue();
    if (sps.chromaArrayType != 0) r->Ue();
    // Checking for failure keeps a damaged, huge reference count from running the loop long after
    // the data has ended.
    for (uint32_t i = 0; i < refs && !r->Failed(); ++i) {
      // A weight and an offset for luma, each of the two chroma's.
      const int luma = r->Bits(1) != 0 ? 2 : 0;
      for (int k = 0; k < luma; ++k) r->Se();
      const int chroma = sps.chromaArrayType != 0 && r->Bits(1) != 0 ? 4 : 0;
      for (int k = 0; k < chroma; ++k) r->Se();
    }
  }

  bool EndPicture() {
    inPicture_ = false;
    lastFrameNum_ = frameNum_;
    // The index is in range because Slice refuses to open a picture that has no hold.
    const int64_t hold = holds_[pictures_++];
    if (hold < 1) return Refuse("a picture was sent to last no frames");
    const uint32_t maxFrameNum = uint32_t{1} << picture_.sps.log2MaxFrameNum;
    // The hold includes the coded picture itself, so a hold of 3 adds two repeats, and a hold of 1
    // adds none.
    for (int64_t k = 1; k < hold; ++k) {
      lastFrameNum_ = (lastFrameNum_ + 1) % maxFrameNum;
      if (!CopyRbsp(SkippedFrame(lastFrameNum_))) return false;
    }
    return true;
  }

  // A P-slice of the whole picture, every macroblock skipped: a copy of the
  // newest reference, itself a reference.
  std::vector<uint8_t> SkippedFrame(uint32_t frameNum) const {
    const Sps& sps = picture_.sps;
    const Pps& pps = picture_.pps;
    RbspWriter w;
    w.Bits(0, 1);
    // Takes over the picture's own nonzero value, so the repeat is a reference too and the next
    // frame can predict from it.
    w.Bits(static_cast<uint32_t>(picture_.refIdc), 2);
    w.Bits(kSlice, 5);
    w.Ue(0);   // first_mb_in_slice
    w.Ue(kP);  // slice_type
    w.Ue(picture_.ppsId);
    w.Bits(frameNum, sps.log2MaxFrameNum);
    if (pps.redundantPicCount) w.Ue(0);
    // One reference: the frame before.
    if (pps.numRefIdxL0Default != 1) {
      // Where the PPS default is another count, the override flag is set and the count coded as
      // one less, 0 for one reference.
      w.Bits(1, 1);
      w.Ue(0);
    } else {
      w.Bits(0, 1);
    }
    w.Bits(0, 1);  // no reordering
    if (pps.weightedPred) {
      // Denominators, and no weights of its own: the default prediction.
      w.Ue(0);
      if (sps.chromaArrayType != 0) w.Ue(0);
      w.Bits(0, 1);
      if (sps.chromaArrayType != 0) w.Bits(0, 1);
    }
    w.Bits(0, 1);  // sliding window
    w.Se(0);       // slice_qp_delta
    // Nothing to filter in a copy; said so where the PPS lets it be said.
    if (pps.deblockingControl) w.Ue(1);
    // For 120 by 68 macroblocks the run is 8160, and no macroblock data follows it.
    w.Ue(sps.picSizeInMbs);  // mb_skip_run: all of it
    w.TrailingBits();
    return w.Bytes();
  }

  bool Copy(std::span<const uint8_t> nal) {
    std::vector<uint8_t>& out = out_.Bytes();
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    // These bytes come straight from the stream and are escaped already; escaping them again would
    // corrupt them.
    out.insert(out.end(), nal.begin(), nal.end());
    return out_.Added();
  }

  bool CopyRbsp(std::span<const uint8_t> rbsp) {
    std::vector<uint8_t>& out = out_.Bytes();
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    AppendWithEmulationPrevention(rbsp, &out);
    return out_.Added();
  }

  // Copies of the parameter sets the open picture began with, from which its repeats are built.
  struct Picture {
    Sps sps;
    Pps pps;
    uint32_t ppsId = 0;
    int refIdc = 0;
  };

  // Kept by reference, so the caller's vector has to outlive the Splicer.
  const std::vector<int64_t>& holds_;
  std::string* error_;
  // Indexed by the ids the stream gives; an empty entry is a set not yet seen.
  std::array<std::optional<Sps>, 32> sps_;
  std::array<std::optional<Pps>, 256> pps_;
  SpliceOutput out_;
  size_t pictures_ = 0;  // begun so far
  bool inPicture_ = false;
  Picture picture_;
  uint32_t frameNum_ = 0;      // the current picture's, as renumbered
  uint32_t lastFrameNum_ = 0;  // the last reference frame's
};

}  // namespace

// Wants one hold per picture, in stream order, each at least 1. On a refusal it returns false with
// the reason in error.
bool SpliceRepeats(std::span<const uint8_t> stream, const std::vector<int64_t>& holds,
                   const std::function<bool(std::span<const uint8_t>)>& write, std::string* error) {
  error->clear();
  return Splicer(holds, write, error).Run(stream);
}
