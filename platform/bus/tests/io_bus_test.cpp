#include "platform/bus/io_bus.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

// Remembers what was written at each offset and answers it back.
struct Latch : platform::IoDevice {
  std::map<std::uint32_t, std::uint16_t> regs;
  std::uint16_t read16(std::uint32_t o) override { return regs[o]; }
  void write16(std::uint32_t o, std::uint16_t v) override { regs[o] = v; }
  std::uint8_t read8(std::uint32_t o) override { return static_cast<std::uint8_t>(regs[o]); }
  void write8(std::uint32_t o, std::uint8_t v) override { regs[o] = v; }
};

TEST(IoBus, AccessReachesTheDeviceAtItsWindowOffset) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch dev;
  ASSERT_TRUE(bus.attach(0x300, 64, dev));
  bus.write_ushort(0x300 + 0x34, 0xBEEF);
  EXPECT_EQ(dev.regs[0x34], 0xBEEF);
  EXPECT_EQ(bus.read_ushort(0x334), 0xBEEF);
  const std::uint16_t words[3] = {1, 2, 3};
  bus.write_ushort_string(0x336, words, 3);
  EXPECT_EQ(dev.regs[0x36], 3);  // string I/O goes through one port
}

TEST(IoBus, UnclaimedAddressesFloatHigh) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch dev;
  ASSERT_TRUE(bus.attach(0x300, 64, dev));
  EXPECT_EQ(bus.read_ushort(0x300 + 64), 0xFFFF);
  EXPECT_EQ(bus.read_uchar(0x2FF), 0xFF);
  bus.detach(0x300);
  EXPECT_EQ(bus.read_ushort(0x300), 0xFFFF);
}

TEST(IoBus, OverlappingWindowsAreRefused) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch a, b;
  ASSERT_TRUE(bus.attach(0x300, 64, a));
  EXPECT_FALSE(bus.attach(0x33F, 8, b));
  EXPECT_FALSE(bus.attach(0x2F0, 0x11, b));
  EXPECT_TRUE(bus.attach(0x340, 64, b));
}

TEST(IoBus, StallsMoveDeviceTimeOnTopOfTheHostClock) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  for (int i = 0; i < 100; ++i) bus.stall(10us);
  EXPECT_EQ(bus.now(), platform::TimePoint(1ms));
  loop.run_for(1s);
  EXPECT_EQ(bus.now(), platform::TimePoint(1s + 1ms));
}

}  // namespace
