// A scene buffer that cannot be had ends the show with "Out of memory".
#include <gtest/gtest.h>

#include <new>

#include "credits/glyph_table.h"
#include "machine/bios/screen_services.h"
#include "scenes/fire_scene.h"
#include "scenes/torus_scene.h"
#include "test_machine.h"

namespace {
bool refuseBuffers = false;
}  // namespace

// The show asks for its buffers without exceptions; this stand-in for the
// library's allocation can be told to refuse them.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (refuseBuffers) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

TEST(OutOfMemory, EveryBufferTheShowAllocatesEndsItWithTheReport) {
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"torus block", [] { TorusScene(-30, -5); }},
      {"fire buffer", [] { FireScene(); }},
      {"glyph table", [] { CreateGlyphTable(); }},
  };
  for (const auto& c : cases) {
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    RecordingObserver seen;
    refuseBuffers = true;
    const int status = ExitStatusOf(c.call);
    refuseBuffers = false;
    EXPECT_EQ(status, 1) << c.name;
    ASSERT_EQ(seen.errors.size(), 1u) << c.name;
    EXPECT_EQ(seen.errors[0].rfind("Out of memory in module TARNWICK at address ", 0), 0u) << seen.errors[0];
  }
  EXPECT_EQ(GlyphTable, nullptr);
}
