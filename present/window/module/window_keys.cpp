/*
 * Translates SDL input into the characters a PC program would read, along two paths. PcKeyFor
 * takes single key presses and tries the fixed keys first, then Ctrl with a letter, then the scan
 * code table, so Ctrl+Enter is still plain Enter. PcKeysForText filters typed text.
 */
#include "present/window/module/window_keys.h"

#include <SDL.h>

namespace {
// BIOS scan codes (set 1) of the keys that come as NUL + code.
struct ScanKey {
  SDL_Keycode key;
  uint8_t scanCode;
};
constexpr ScanKey kScanKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},   {SDLK_F3, 0x3D},   {SDLK_F4, 0x3E},       {SDLK_F5, 0x3F},
    {SDLK_F6, 0x40},     {SDLK_F7, 0x41},   {SDLK_F8, 0x42},   {SDLK_F9, 0x43},       {SDLK_F10, 0x44},
    {SDLK_F12, 0x86},    {SDLK_HOME, 0x47}, {SDLK_UP, 0x48},   {SDLK_PAGEUP, 0x49},   {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},  {SDLK_DOWN, 0x50}, {SDLK_PAGEDOWN, 0x51}, {SDLK_INSERT, 0x52},
    {SDLK_DELETE, 0x53},
};
}  // namespace

std::string PcKeyFor(int32_t sdlKeycode, uint16_t sdlModifiers) {
  switch (sdlKeycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return "\t";
    default:
      break;
  }
  // Ctrl with a letter gives the control character, as on the PC.
  if ((sdlModifiers & KMOD_CTRL) && sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
    return std::string(1, static_cast<char>(sdlKeycode - SDLK_a + 1));
  for (const ScanKey& k : kScanKeys) {
    // The braces make a string of two characters that starts with a real NUL, so its length has to
    // be used to read it.
    if (k.key == sdlKeycode) return std::string{'\0', static_cast<char>(k.scanCode)};
  }
  return "";
}

std::string PcKeysForText(const char* utf8) {
  std::string keys;
  for (const char* p = utf8; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such a character drops out
    // whole.
    if (c >= 0x20 && c < 0x7F) keys.push_back(static_cast<char>(c));
  }
  return keys;
}
