// A constant-rate VP9 stream made from only the changed pictures: after
// each frame come as many frames that repeat it as it holds, each a frame
// header alone that shows one of the eight reference slots again
// (show_existing_frame), one byte. A decoder outputs that slot's picture as
// it is and changes nothing of its state, so the repeat is exact, costs the
// encoder nothing, and the next coded frame finds the references the
// encoder left.
//
// Taken as libvpx writes it in IVF (a 32-byte file header, then each frame
// behind a 12-byte one) without look-ahead: every packet one shown frame.
// A superframe (hidden frames packed with a shown one), a hidden frame, or
// a frame stored in no slot has no slot to show again, and is refused by
// name, as is a stream cut short or damaged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The first fields of a frame's uncompressed header: enough to know which
// slots hold its picture once it is decoded.
struct Vp9FrameHeader {
  int profile = 0;
  bool showExisting = false;  // a repeat of slot `shownSlot`, nothing else
  int shownSlot = 0;
  bool keyFrame = false;
  bool showFrame = false;
  bool intraOnly = false;
  uint8_t refreshSlots = 0;  // bit i: the frame is stored in slot i
};
// nullopt if `frame` does not begin with a VP9 frame header (*why says how).
std::optional<Vp9FrameHeader> ReadVp9FrameHeader(std::span<const uint8_t> frame, std::string* why);

// The frame that shows `slot` again: one byte, two in profile 3.
std::vector<uint8_t> Vp9ShowExistingFrame(int profile, int slot);

// Splices an IVF stream: `holds[i]` is how many frames of the rate the i-th
// frame lasts (1: none repeated). The result, an IVF stream whose frames
// are numbered one after another, goes to `write` in pieces. False: the
// stream was refused or did not match `holds` (*error says why), or
// `write` returned false (*error left empty).
bool SpliceVp9Repeats(std::span<const uint8_t> ivf, const std::vector<int64_t>& holds,
                      const std::function<bool(std::span<const uint8_t>)>& write, std::string* error);
