/*
 * Keeps what the viewer's overlay needs and turns it into lines of text. Section starts and viewer
 * events update a section list, a pause flag and two deadlines; Showing and Lines compare those
 * with the caller's time. One mutex guards this state, but each call locks separately, so an event
 * may fall between Showing and Lines.
 */
#include "present/viewer_overlay.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/machine_time.h"
#include "platform/viewer_controls.h"

// Fractions are cut off, and minutes run on past 59: 75432 hundredths give 12:34.32.
std::string ShowClock(int64_t units) {
  const int64_t hundredths = units / (kUnitsPerSecond / 100);
  char text[24];
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
  return text;
}

void ViewerOverlay::OnSection(const SectionStart& section) {
  std::lock_guard lock(mutex_);
  // Inserting at this position keeps the list in ascending frame order, which StatusLine relies
  // on.
  const auto at = std::lower_bound(sections_.begin(), sections_.end(), std::make_pair(section.firstFrame, std::string()));
  // A replay after a seek back meets the same sections again.
  if (at != sections_.end() && at->first == section.firstFrame) return;
  sections_.insert(at, {section.firstFrame, section.name});
}

void ViewerOverlay::OnViewerEvent(const ViewerEvent& event, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  switch (event.kind) {
    case ViewerEvent::Paused: paused_ = true; break;
    // Resuming also ends a status display left from a seek, but leaves the key help up.
    case ViewerEvent::Resumed:
      paused_ = false;
      statusUntil_ = {};
      break;
    case ViewerEvent::Seeked: statusUntil_ = now + kAfterSeek; break;
    // Asking again while the keys are showing hides them.
    case ViewerEvent::KeysAsked: keysUntil_ = keysUntil_ > now ? Clock::time_point{} : now + kKeysShown; break;
  }
}

bool ViewerOverlay::Showing(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return paused_ || statusUntil_ > now || keysUntil_ > now;
}

std::vector<std::string> ViewerOverlay::Lines(int64_t frame, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  if (keysUntil_ > now) {
    std::stringstream keys(ViewerKeysText(" "));
    for (std::string line; std::getline(keys, line);) lines.push_back(line + " ");
  }
  // StatusLine takes no lock itself and must be called with the mutex held, as here.
  if (paused_ || statusUntil_ > now || keysUntil_ > now) lines.push_back(StatusLine(frame));
  return lines;
}

std::string ViewerOverlay::StatusLine(int64_t frame) const {
  std::string section;
  // The last section starting at or before the frame wins; ahead of the first one the name stays
  // empty.
  for (const auto& [first, name] : sections_)
    if (first <= frame) section = name;
  char number[32];
  std::snprintf(number, sizeof number, "frame %lld", static_cast<long long>(frame));
  return std::string(" ") + (paused_ ? "paused  " : "") + section + "  " + ShowClock(frame * kRefreshUnits) + " / " +
         ShowClock(showFrames_ * kRefreshUnits) + "  " + number +
         "   Space pause  , . step  Left Right 5 s  PgUp PgDn section  ? keys ";
}
