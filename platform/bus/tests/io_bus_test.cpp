/*
 * Drives IoBus with Latch, which stores writes by offset and answers them back, checking offset
 * translation, all-ones reads where no card answers, the cached window as windows alternate or are
 * replaced, per-word counting of string I/O, overlap refusal, and stall time added to the loop
 * clock.
 */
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
  // Bytes land in the same 16-bit slot, so a later read16 at that offset returns the byte
  // zero-extended.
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
  // 0x340 is one past the last byte of [0x300, 0x340), so nothing claims it.
  EXPECT_EQ(bus.read_ushort(0x300 + 64), 0xFFFF);
  EXPECT_EQ(bus.read_uchar(0x2FF), 0xFF);
  bus.detach(0x300);
  EXPECT_EQ(bus.read_ushort(0x300), 0xFFFF);
}

// The bus remembers the window it last found: moving between windows, or a
// card leaving and another taking its place, must still reach the right one.
TEST(IoBus, EachAccessReachesTheWindowItsAddressIsInAsCardsComeAndGo) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch a, b, c;
  ASSERT_TRUE(bus.attach(0x300, 64, a));
  ASSERT_TRUE(bus.attach(0x340, 64, b));
  for (int i = 0; i < 3; ++i) {
    // Alternating windows makes each access miss the cached one, so the search path runs every
    // time.
    bus.write_ushort(0x302, static_cast<std::uint16_t>(0xA0 + i));
    bus.write_ushort(0x342, static_cast<std::uint16_t>(0xB0 + i));
  }
  EXPECT_EQ(a.regs[2], 0xA2);
  EXPECT_EQ(b.regs[2], 0xB2);
  EXPECT_EQ(bus.read_ushort(0x380), 0xFFFF) << "past the last window";
  bus.detach(0x300);
  EXPECT_EQ(bus.read_ushort(0x302), 0xFFFF) << "a removed card floats high";
  // Reattaching at the same base must reach c, not the a that detach dropped from the cache.
  ASSERT_TRUE(bus.attach(0x300, 64, c));
  bus.write_ushort(0x302, 0xC0);
  EXPECT_EQ(c.regs[2], 0xC0);
  EXPECT_EQ(a.regs[2], 0xA2);
}

TEST(IoBus, StringIoCountsEveryWordAndFloatsHighWhereNoCardAnswers) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch dev;
  ASSERT_TRUE(bus.attach(0x300, 64, dev));
  dev.regs[0x10] = 0x1234;
  std::uint16_t words[4] = {};
  bus.read_ushort_string(0x310, words, 4);
  EXPECT_EQ(bus.accesses(), 4u);
  for (auto w : words) EXPECT_EQ(w, 0x1234);
  bus.read_ushort_string(0x400, words, 4);
  for (auto w : words) EXPECT_EQ(w, 0xFFFF);
  bus.read_ushort_string(0x310, words, 0);
  // The unclaimed 4-word read adds 4 to the first 4 and the zero-count read adds none, giving 8.
  EXPECT_EQ(bus.accesses(), 8u);
}

TEST(IoBus, OverlappingWindowsAreRefused) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  Latch a, b;
  ASSERT_TRUE(bus.attach(0x300, 64, a));
  // 0x33F overlaps the first window's last byte; 0x2F0 with length 0x11 reaches 0x300, its first
  // byte.
  EXPECT_FALSE(bus.attach(0x33F, 8, b));
  EXPECT_FALSE(bus.attach(0x2F0, 0x11, b));
  EXPECT_TRUE(bus.attach(0x340, 64, b));
}

TEST(IoBus, StallsMoveDeviceTimeOnTopOfTheHostClock) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  for (int i = 0; i < 100; ++i) bus.stall(10us);
  // 100 stalls of 10us make 1ms of device time while the loop is still at zero.
  EXPECT_EQ(bus.now(), platform::TimePoint(1ms));
  loop.run_for(1s);
  EXPECT_EQ(bus.now(), platform::TimePoint(1s + 1ms));
}

}  // namespace
