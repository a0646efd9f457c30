#pragma once
// The I/O bus where an adapter's registers live. Drivers read and write
// ports (or mapped registers) by address; a device model attached to a window
// of addresses answers. An address nobody claims floats high, the way an
// empty slot reads, which is also how a removed card looks to its driver.
//
// The bus also keeps device time: the host's clock plus every processor stall
// the driver made. Busy-waits therefore move time forward for the device
// (a command completes after enough polls) and every run is repeatable on the
// virtual clock.

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/loop/loop.h"

namespace platform {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  // `offset` is relative to the start of the window the device was attached at.
  virtual std::uint16_t read16(std::uint32_t offset) = 0;
  virtual void write16(std::uint32_t offset, std::uint16_t value) = 0;
  virtual std::uint8_t read8(std::uint32_t offset) = 0;
  virtual void write8(std::uint32_t offset, std::uint8_t value) = 0;
  // String I/O: `count` words through the one register at `offset`. A model
  // that can move them as a block (a buffer behind a data register) does so
  // here instead of answering one access at a time.
  virtual void read16_string(std::uint32_t offset, std::uint16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) words[i] = read16(offset);
  }
  virtual void write16_string(std::uint32_t offset, const std::uint16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) write16(offset, words[i]);
  }
};

class IoBus {
 public:
  explicit IoBus(const Loop& clock) : clock_(clock) {}

  // The device answers [base, base + length). Windows must not overlap.
  // Returns false (and attaches nothing) when they would.
  bool attach(std::uint64_t base, std::uint32_t length, IoDevice& device);
  void detach(std::uint64_t base);

  std::uint16_t read_ushort(std::uint64_t address);
  void write_ushort(std::uint64_t address, std::uint16_t value);
  std::uint8_t read_uchar(std::uint64_t address);
  void write_uchar(std::uint64_t address, std::uint8_t value);
  // String I/O: `count` words through one port.
  void read_ushort_string(std::uint64_t address, std::uint16_t* words, std::size_t count);
  void write_ushort_string(std::uint64_t address, const std::uint16_t* words, std::size_t count);

  // Busy-wait of the processor: nothing else runs, time moves on.
  void stall(Duration d) { stalled_ += d; }
  TimePoint now() const { return clock_.now() + stalled_; }

  // Register accesses so far; string I/O counts one a word.
  std::uint64_t accesses() const { return accesses_; }

 private:
  struct Window {
    std::uint32_t length;
    IoDevice* device;
  };
  // The device and offset for an address, or nullptr when unclaimed.
  IoDevice* find(std::uint64_t address, std::uint32_t& offset);

  const Loop& clock_;
  Duration stalled_{0};
  std::map<std::uint64_t, Window> windows_;
  // The window the last access found: a driver talks to one card for long
  // stretches, so most accesses need no search.
  std::uint64_t last_base_ = 0;
  Window last_{0, nullptr};
  std::uint64_t accesses_ = 0;
};

}  // namespace platform
