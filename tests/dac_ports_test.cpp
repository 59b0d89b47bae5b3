/*
 * Drives the emulated DAC through its ports and checks the outcome in DacRegisters, which holds
 * three consecutive components per entry, or by reading the data port back. The last test moves
 * the clock by hand to watch the retrace bit. Each test resets the show state first, because
 * registers and clock are shared.
 */
#include <gtest/gtest.h>

#include "machine/bus/io_ports.h"
#include "machine/vga/dac_ports.h"
#include "machine/vga/input_status.h"
#include "test_machine.h"

TEST(DacPorts, WriteIndexThenThreeComponentsSetsOneEntry) {
  ResetShowState(kNoon);
  PortOut(kDacWriteIndexPort, 17);
  PortOut(kDacDataPort, 10);
  PortOut(kDacDataPort, 20);
  PortOut(kDacDataPort, 30);
  EXPECT_EQ(DacRegisters[17 * 3 + 0], 10);
  EXPECT_EQ(DacRegisters[17 * 3 + 1], 20);
  EXPECT_EQ(DacRegisters[17 * 3 + 2], 30);
}

TEST(DacPorts, IndexAdvancesAfterBlueAndWrapsAt256) {
  ResetShowState(kNoon);
  PortOut(kDacWriteIndexPort, 255);
  // The first three values fill entry 255; the index then wraps, so 4, 5 and 6 land in entry 0.
  for (int v : {1, 2, 3, 4, 5, 6}) PortOut(kDacDataPort, static_cast<uint8_t>(v));
  EXPECT_EQ(DacRegisters[255 * 3 + 2], 3);
  EXPECT_EQ(DacRegisters[0], 4);
  EXPECT_EQ(DacRegisters[2], 6);
}

TEST(DacPorts, KeepsOnlySixBits) {
  ResetShowState(kNoon);
  PortOut(kDacWriteIndexPort, 5);
  PortOut(kDacDataPort, 0xFF);
  // 64 is bit 6 alone, so nothing of it remains; 0xFF keeps 63.
  PortOut(kDacDataPort, 64);
  PortOut(kDacDataPort, 0x2B | 0x40);
  EXPECT_EQ(DacRegisters[15], 63);
  EXPECT_EQ(DacRegisters[16], 0);
  EXPECT_EQ(DacRegisters[17], 0x2B);
}

TEST(DacPorts, ReadBackThroughTheReadIndex) {
  ResetShowState(kNoon);
  PortOut(kDacWriteIndexPort, 9);
  for (int v : {7, 8, 9, 11, 12, 13}) PortOut(kDacDataPort, static_cast<uint8_t>(v));
  PortOut(kDacReadIndexPort, 9);
  const int expected[] = {7, 8, 9, 11, 12, 13};
  for (int v : expected) EXPECT_EQ(PortIn(kDacDataPort), v);
  // A new write index restarts the R, G, B step.
  PortOut(kDacWriteIndexPort, 1);
  // Without the restart, 41 would land in green, register 4, instead of replacing the 40 in red.
  PortOut(kDacDataPort, 40);
  PortOut(kDacWriteIndexPort, 1);
  PortOut(kDacDataPort, 41);
  EXPECT_EQ(DacRegisters[3], 41);
  EXPECT_EQ(DacRegisters[4], 0);
}

TEST(InputStatusPort, RetraceBitFollowsTheRefresh) {
  ResetShowState(kNoon);
  EXPECT_TRUE(PortIn(kInputStatusPort) & kRetraceBit);  // refresh 0 begins at time 0
  // The retrace interval excludes its end: the bit is already clear at kRetraceUnits and stays so
  // through kRefreshUnits - 1.
  AdvanceClockTo(kRetraceUnits);
  EXPECT_FALSE(PortIn(kInputStatusPort) & kRetraceBit);
  AdvanceClockTo(kRefreshUnits - 1);
  EXPECT_FALSE(PortIn(kInputStatusPort) & kRetraceBit);
  AdvanceClockTo(kRefreshUnits);
  EXPECT_TRUE(PortIn(kInputStatusPort) & kRetraceBit);
}
