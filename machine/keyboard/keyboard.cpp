#include "machine/keyboard/keyboard.h"

#include <deque>

namespace {
// The BIOS buffer holds 15 key presses; further presses are dropped (the PC beeps).
constexpr size_t kBufferSize = 15;
std::deque<std::string> buffer;
}  // namespace

void PushKey(const std::string& key) {
  if (!key.empty() && buffer.size() < kBufferSize) buffer.push_back(key);
}

std::string ReadKey() {
  if (buffer.empty()) return "";
  std::string key = buffer.front();
  buffer.pop_front();
  return key;
}

bool KeyPending() { return !buffer.empty(); }

void DiscardPendingKeys() { buffer.clear(); }
