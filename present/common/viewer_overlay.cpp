/*
 * Keeps what the viewer is to be told during a show and turns it into text and then pixels over
 * the picture. Section and viewer events change the state under a mutex, and Lines reads it under
 * the same mutex for a given frame and moment. DrawOverlayLines makes a bitmap of those lines,
 * PlaceOverlay finds its spot at the picture's bottom left, and BlendOverlay mixes it in; these
 * three keep no state, so the caller hands each result on.
 */
#include "present/common/viewer_overlay.h"

#include <algorithm>
#include <cstdio>

#include "fonts/text_font.h"
#include "machine/clock/machine_clock.h"
#include "machine/machine_time.h"
#include "viewer/viewer_controls.h"

std::string ShowClock(int64_t units) {
  // Rounds down to whole hundredths: 6543 of them print as 01:05.43. Minutes are not wrapped into
  // hours.
  const int64_t hundredths = units / (kUnitsPerSecond / 100);
  char text[24];
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
  return text;
}

void ViewerOverlay::OnSection(const SectionStart& section) {
  std::lock_guard lock(mutex_);
  // The list stays sorted by first frame. An empty name sorts before every other, so the search
  // lands on an entry with this frame if there is one.
  const auto at = std::lower_bound(sections_.begin(), sections_.end(),
                                   std::make_pair(section.firstFrame, std::string()));
  // A replay after a seek back meets the same sections again.
  if (at != sections_.end() && at->first == section.firstFrame) return;
  sections_.insert(at, {section.firstFrame, section.name});
}

void ViewerOverlay::OnViewerEvent(const ViewerEvent& event, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  switch (event.kind) {
    case ViewerEvent::Paused:
      paused_ = true;
      break;
    case ViewerEvent::Resumed:
      paused_ = false;
      // Drops what is left of a seek's or speed change's display time, so the status line goes at
      // once on resuming unless the keys are showing.
      statusUntil_ = {};
      break;
    case ViewerEvent::Seeked:
      statusUntil_ = now + kAfterSeek;
      break;
    case ViewerEvent::SpeedChanged:
      paceQuarters_ = event.paceQuarters;
      statusUntil_ = now + kAfterSeek;
      break;
    case ViewerEvent::AtEnd:
      break;
    case ViewerEvent::KeysAsked:
      // Asking again while the keys are up hides them.
      keysUntil_ = keysUntil_ > now ? Clock::time_point{} : now + kKeysShown;
      break;
  }
}

bool ViewerOverlay::Showing(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return paused_ || statusUntil_ > now || keysUntil_ > now;
}

std::vector<std::string> ViewerOverlay::Lines(int64_t frame, Clock::time_point now, size_t columns) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  if (keysUntil_ > now) {
    // (Split by hand: the page would carry the whole of iostreams for it.)
    const std::string keys = ViewerKeysText(" ");
    // Takes the text up to each newline; anything after the last newline would not be shown.
    for (size_t at = 0, end; (end = keys.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(keys.substr(at, end - at) + " ");
  }
  if (paused_ || statusUntil_ > now || keysUntil_ > now) lines.push_back(StatusLine(frame, columns));
  return lines;
}

// Reads the shared state without locking, so the caller must hold the mutex, as Lines does.
std::string ViewerOverlay::StatusLine(int64_t frame, size_t columns) const {
  std::string section;
  // The list is in frame order, so the last match wins: with sections from 0, 100 and 250, frame
  // 120 is in the second. Before the first section the name stays empty.
  for (const auto& [first, name] : sections_)
    if (first <= frame) section = name;
  char text[32];
  std::snprintf(text, sizeof text, "frame %lld", static_cast<long long>(frame));
  std::string number = text;
  const std::string where = std::string(" ") + (paused_ ? "paused  " : "") + section + "  " +
                            ShowClock(frame * kRefreshUnits);
  const std::string of = " / " + ShowClock(showFrames_ * kRefreshUnits);
  // A speed other than the show's own is part of where the viewer is.
  if (paceQuarters_ != kRealTimeQuarters) number += "  " + SpeedName(paceQuarters_);
  // Longest first; ? lists every key, so the hints go before the place.
  const std::string forms[] = {
      where + of + "  " + number + "   Space pause  , . step  Left Right 5 s  PgUp PgDn section  ? keys ",
      where + of + "  " + number + "   Space pause  , . step  ? keys ",
      where + of + "  " + number + "   ? keys ",
      where + of + "  " + number + " ",
      where + "  " + number + " ",
  };
  for (const std::string& form : forms)
    if (form.size() <= columns) return form;
  // If nothing fits, the shortest form is returned although it is longer than `columns`.
  return forms[std::size(forms) - 1];
}

// Each character takes 8x16 pixels, and the longest line sets the width. The ground is black with
// alpha 0xC0, about three quarters opaque, so shorter lines are backed over the full width too;
// the letters are opaque.
OverlayPicture DrawOverlayLines(const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  OverlayPicture picture;
  picture.width = static_cast<int>(longest) * 8;
  picture.height = static_cast<int>(lines.size()) * 16;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0xC0000000u);
  for (size_t l = 0; l < lines.size(); ++l)
    for (size_t c = 0; c < lines[l].size(); ++c)
      for (int y = 0; y < 16; ++y) {
        // The cast keeps a byte above 127 from becoming a negative index where char is signed.
        const uint8_t bits = TextFont8x16[static_cast<uint8_t>(lines[l][c])][y];
        for (int x = 0; x < 8; ++x)
          if (bits & (0x80 >> x)) picture.pixels[(l * 16 + y) * picture.width + c * 8 + x] = 0xFFEEEEEEu;
      }
  return picture;
}

// Scales by whole factors only. A 640x32 overlay on a 1440x1080 picture gets min(1440 / 640, 1080
// / 400) = 2, so it covers 1280x64 from 1016 rows down. An overlay wider than the picture keeps
// scale 1 and has its width cut to the picture's.
OverlayPlace PlaceOverlay(const PictureRect& picture, int overlayWidth, int overlayHeight) {
  // Never larger than the text screen's own characters in a picture this tall.
  const int scale = std::max(1, std::min(picture.width / std::max(1, overlayWidth), picture.height / 400));
  return {picture.x, picture.y + picture.height - overlayHeight * scale, std::min(overlayWidth * scale, picture.width),
          overlayHeight * scale, scale};
}

void BlendOverlay(const OverlayPicture& overlay, const OverlayPlace& place, const PixelRows& picture) {
  if (overlay.width <= 0 || place.scale <= 0) return;
  // Both loops are clipped to the picture, while the source position still counts from the place's
  // own corner: with y = -8 and scale 1, the picture's row 0 shows overlay row 8.
  for (int y = std::max(0, place.y); y < place.y + place.height && y < picture.height; ++y) {
    uint32_t* row = picture.pixels + static_cast<size_t>(y) * picture.pitch;
    const uint32_t* source = overlay.pixels.data() + static_cast<size_t>((y - place.y) / place.scale) * overlay.width;
    for (int x = std::max(0, place.x); x < place.x + place.width && x < picture.width; ++x) {
      const uint32_t over = source[(x - place.x) / place.scale], alpha = over >> 24;
      uint32_t mixed = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (over >> shift) & 0xFF, b = (row[x] >> shift) & 0xFF;
        // Adding 127 rounds to the nearest level: black at alpha 192 over a channel of 255 gives
        // (255 * 63 + 127) / 255 = 63. The result is opaque whatever alpha the picture had.
        mixed |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
      }
      row[x] = mixed;
    }
  }
}
