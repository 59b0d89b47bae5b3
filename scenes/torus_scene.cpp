// The torus: one shaded ring drawn behind a black palette and kept as a
// block, then pasted twice a frame, once copied and once XORed, so the two
// copies cancel where they overlap exactly.
#include "scenes/torus_scene.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "machine/bus/io_ports.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/error_report.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "scenes/neighbour_blur.h"

int16_t CaptionBlock[2001];
int16_t CaptionSaved = 0;
int16_t MeltCounter = 0;

namespace {
constexpr int kCentreX = 150, kCentreY = 100;
constexpr uint16_t kTorusBlockAddress = 0x4A1C;
constexpr float kMeltSeconds = 0.25f;

void BlackDac() {
  for (int i = 0; i < 256; ++i) SetDacColour(static_cast<int16_t>(i), 0, 0, 0);
}

// Filled discs from the outside in: each fill stops at its own outline, so
// every ring of radii keeps the colour of the last circle drawn at it.
void DrawRing() {
  for (int i = 127; i >= 64; --i) {
    const int c = 127 - i;
    DrawCircle(kCentreX, kCentreY, i / 2.0f, c);
    FloodFill(kCentreX, kCentreY, c, c);
  }
  // The last colour is -1, the text colour 0: the ring's hole.
  for (int i = 63; i >= 31; --i) {
    const int c = 2 * i - 63;
    DrawCircle(kCentreX, kCentreY, i / 2.0f, c);
    FloodFill(kCentreX, kCentreY, c, c);
  }
}

// Dark reds rising to red, then red through pink to white; the caption's
// colour 127 and colour 255 are both white.
void TorusPalette() {
  for (int i = 0; i < 64; ++i) {
    PortOut(kDacWriteIndexPort, static_cast<uint8_t>(i));
    PortOut(kDacDataPort, static_cast<uint8_t>(i));
    PortOut(kDacDataPort, 0);
    PortOut(kDacDataPort, 0);
  }
  for (int i = 0; i < 64; ++i) {
    PortOut(kDacWriteIndexPort, static_cast<uint8_t>(64 + i));
    PortOut(kDacDataPort, 63);
    PortOut(kDacDataPort, static_cast<uint8_t>(i));
    PortOut(kDacDataPort, static_cast<uint8_t>(i));
  }
}

struct Jitter {
  float x;    // Cosine(a)
  int16_t y;  // the row, Sine(a) + 37 rounded
};

// Every run takes the same angles, whole radians from 1 up, so each angle's
// jitter is worked out once, with the same functions.
Jitter JitterAt(float a) {
  auto work = [](float b) { return Jitter{Cosine(b), RoundToInteger(static_cast<long double>(Sine(b)) + 37)}; };
  constexpr size_t kKept = 64;  // a run of the show has at most 25 frames
  static std::array<Jitter, kKept> kept;
  static size_t known = 0;
  const auto k = static_cast<size_t>(a);
  if (k >= kKept) return work(a);
  for (; known <= k; ++known) kept[known] = work(static_cast<float>(known));
  return kept[k];
}
}  // namespace

void ResetTorusState() {
  std::fill(std::begin(CaptionBlock), std::end(CaptionBlock), int16_t{0});
  CaptionSaved = 0;
  MeltCounter = 0;
}

void BuildTorusBlock(SpriteBlock torusBlock) {
  SetTextColour(0);
  BlackDac();
  ClearScreen();
  // Every build in the graphics mode draws the same ring from the same
  // cleared screen, and a seek or a loop replays all four runs: the first
  // build's screen and block are kept and given back, byte for byte what
  // drawing again would leave.
  static std::vector<uint8_t> builtScreen, builtBlock;
  constexpr size_t kBlockBytes = 4 + 127 * 127;
  auto* blockBytes = reinterpret_cast<uint8_t*>(torusBlock.data());
  const bool same = CurrentScreenMode == ScreenMode::Graphics && torusBlock.size_bytes() >= kBlockBytes;
  if (builtScreen.empty() || !same) {
    DrawRing();
    NeighbourBlur(319, 199, 4, 1);
    CaptureBlock(kCentreX - 63, kCentreY - 63, kCentreX + 63, kCentreY + 63, torusBlock);
    if (same) {
      builtScreen.assign(VideoMemory, VideoMemory + kScreenBytes);
      builtBlock.assign(blockBytes, blockBytes + kBlockBytes);
    }
    return;
  }
  std::copy(builtScreen.begin(), builtScreen.end(), VideoMemory);
  std::copy(builtBlock.begin(), builtBlock.end(), blockBytes);
}

void TorusScene(float t0, float t1) {
  SetTextColour(0);
  std::unique_ptr<int16_t[]> TorusBlock(new (std::nothrow) int16_t[kTorusBlockWords]());
  if (!TorusBlock) FatalError("Out of memory", kTorusBlockAddress);
  const SpriteBlock torus(TorusBlock.get(), kTorusBlockWords);
  BuildTorusBlock(torus);

  ClearScreen();
  BlackDac();
  TorusPalette();
  SetTextCursor(1, 1);
  SetDacColour(255, 63, 63, 63);
  SetTextColour(127);
  PrintText("Yeah, 2D Toruses! :)", true);

  float t = t0;
  float a = 0;
  float tMelt = ReadClock();
  // Later runs go on with the caption as the last run left it.
  if (CaptionSaved != 0) PasteBlock(0, 0, CaptionBlock, kPasteCopy);
  CaptionSaved = 1;

  while (t1 > t) {
    a = a + 1;
    t = t + 1;
    // Whole radians jitter the tori by up to a pixel; the sums keep a 64-bit
    // significand until they are rounded to a coordinate.
    const Jitter jitter = JitterAt(a);
    const long double jitterX = jitter.x;
    const int y = jitter.y;
    PasteBlock(RoundToInteger(jitterX + 40 + t), y, torus, kPasteCopy);
    PasteBlock(RoundToInteger(jitterX + (160 - static_cast<long double>(t))), y, torus, kPasteXor);
    WaitSeconds(0.1f);
    if (ClockPassed(tMelt, kMeltSeconds)) {
      // The caption stays sharp for the first four checks of the show.
      if (MeltCounter > 3) NeighbourBlur(200, 10, 5, 2);
      MeltCounter = static_cast<int16_t>(MeltCounter + 1);
      tMelt = ReadClock();
    }
    WaitRetrace();
    // Only down to row 152: what a torus leaves in rows 153 and 154 stays.
    FillBox(0, 30, 319, 152, 0);
  }

  CaptureBlock(0, 0, 200, 10, CaptionBlock);
}
