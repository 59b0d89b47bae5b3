// Handing frames from the machine's thread to a drawing thread.
#include <gtest/gtest.h>

#include <thread>

#include "present/common/frame_handoff.h"
#include "test_frame.h"

namespace {
Frame Numbered(const TestFrame& pixels, int64_t number) {
  Frame f = pixels.View();
  f.number = number;
  return f;
}
}  // namespace

TEST(FrameHandOff, TheDrawingSideGetsOnlyTheNewestFrameAndEachOnce) {
  FrameHandOff handOff;
  TestFrame pixels;
  auto taken = std::make_unique<FrameCopy>();
  const auto now = FrameHandOff::Clock::now();
  // Nothing has been put yet, so Take must report Nothing instead of blocking for good.
  EXPECT_EQ(handOff.Take(&taken, now, std::chrono::milliseconds(1)), FrameHandOff::Taken::Nothing);
  for (int64_t n = 1; n <= 3; ++n) {
    // One buffer is overwritten for each Put, so the number and pixel 0 change together; by the
    // end both are 3, and frames 1 and 2 were replaced untaken.
    pixels.pixels[0] = static_cast<uint8_t>(n);
    handOff.Put(Numbered(pixels, n));
  }
  ASSERT_EQ(handOff.Take(&taken, now, {}), FrameHandOff::Taken::Frame);
  EXPECT_EQ(taken->number, 3);
  EXPECT_EQ(taken->pixels[0], 3) << "a copy, made when the frame was put";
  EXPECT_EQ(handOff.Take(&taken, now, {}), FrameHandOff::Taken::Nothing);
  EXPECT_EQ(taken->number, 3) << "nothing new: the copy in hand stays";
}

TEST(FrameHandOff, QuitEndsAWaitThatHasFramesComing) {
  FrameHandOff handOff;
  TestFrame pixels;
  std::thread machine([&] {
    for (int64_t n = 0; n < 100; ++n) handOff.Put(Numbered(pixels, n));
    handOff.Quit();
  });
  auto taken = std::make_unique<FrameCopy>();
  // Bounded: were Quit lost, the wait would end after 30 s, not never.
  const auto far = FrameHandOff::Clock::now() + std::chrono::seconds(30);
  // Take is called once, at any point among the puts, so Quit must come back however the threads
  // interleave: a waiting frame may not end the wait first. EXPECT, not ASSERT, lets a failure
  // still reach the join; destroying a joinable thread would terminate the program.
  EXPECT_EQ(handOff.Take(&taken, far, std::chrono::seconds(30)), FrameHandOff::Taken::Quit);
  machine.join();
  EXPECT_EQ(handOff.Take(&taken, FrameHandOff::Clock::now(), {}), FrameHandOff::Taken::Quit) << "quit is for good";
}
