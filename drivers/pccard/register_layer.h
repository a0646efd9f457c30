#pragma once
// The PC Card driver's register layer: the MAC controller reached through its
// 16-bit registers on the I/O bus. In the normal mode the registers are I/O
// ports at base + offset; in the PCI mode the block is memory-mapped and every
// offset doubles. Every wait is a poll with KeStallExecutionProcessor(10)
// between reads and a fixed limit.
//
// Buffer access runs over two paths so that one access can be under way while
// another starts (a record read from a request during a transmit copy). A
// BufferPath holds one path for a sequence of selects, reads and writes and
// gives it back when it goes away, also on failure.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "drivers/core/mac_controller.h"
#include "platform/bus/io_bus.h"

namespace pccard {

enum class BusMode { Ports, Pci };

struct PathCounters {
  std::array<std::uint32_t, 2> uses{};
  std::uint32_t odd_starts = 0;
  std::uint32_t odd_ends = 0;
};

class RegisterLayer;

class BufferPath {
 public:
  BufferPath(BufferPath&& other) noexcept;
  BufferPath& operator=(BufferPath&&) = delete;
  BufferPath(const BufferPath&) = delete;
  ~BufferPath();

  int index() const { return index_; }
  // Selects buffer (or record) `id` at the even `offset` and waits up to 5000
  // polls for the controller to position the path.
  bool seek(std::uint16_t id, std::uint16_t offset);
  // Move bytes at the current position: words by string I/O, an odd last
  // byte by one 8-bit access (counted as an odd end).
  void read(std::span<std::uint8_t> out);
  void write(std::span<const std::uint8_t> data);
  std::uint16_t read_word();

 private:
  friend class RegisterLayer;
  BufferPath(RegisterLayer& layer, int index) : layer_(&layer), index_(index) {}

  RegisterLayer* layer_;
  int index_;
};

class RegisterLayer final : public core::MacController {
 public:
  RegisterLayer(platform::IoBus& bus, std::uint64_t base, BusMode mode);

  BusMode mode() const { return mode_; }
  // PCI mode only: reach an auxiliary address by stepping through the data
  // register instead of writing page and offset (keyword UseAuxPortPatch).
  void set_aux_port_patch(bool on) { aux_port_patch_ = on; }
  // Where the stalls go; by default the bus's own processor stall.
  void set_stall(std::function<void(std::uint32_t)> stall) { stall_ = std::move(stall); }

  const PathCounters& path_counters() const { return counters_; }
  // Path 0 if free, else path 1; nothing when both are taken (or the device
  // is gone).
  std::optional<BufferPath> take_path();

  std::uint16_t read_register(std::uint16_t offset) override;
  void write_register(std::uint16_t offset, std::uint16_t value) override;
  void stall(std::uint32_t microseconds) override;

  bool command(const core::Command& command) override;
  core::RawCommandResult raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                     std::uint16_t p2) override;

  core::RecordReadResult read_record(std::uint16_t id, std::span<std::uint8_t> buffer) override;
  bool write_record(std::span<const std::uint8_t> record) override;

  bool read_buffer(std::uint16_t id, std::uint16_t offset, std::span<std::uint8_t> out) override;
  bool write_buffer(std::uint16_t id, std::uint16_t offset, std::span<const std::uint8_t> data) override;
  core::FrameWriteResult write_frame(std::uint16_t buffer_id, std::span<const std::uint8_t> frame,
                                     std::uint16_t check) override;

  bool aux_enable() override;
  bool aux_disable() override;
  bool aux_read(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool aux_write(std::uint32_t address, std::span<const std::uint8_t> data) override;

 private:
  friend class BufferPath;

  std::uint64_t address_of(std::uint16_t offset) const {
    return base_ + (mode_ == BusMode::Pci ? offset * 2u : offset);
  }
  // Register access without the device-gone check, for use inside an
  // operation that made it already.
  std::uint16_t in(std::uint16_t offset) { return bus_.read_ushort(address_of(offset)); }
  void out(std::uint16_t offset, std::uint16_t value) { bus_.write_ushort(address_of(offset), value); }

  core::RawCommandResult run_command(std::uint16_t code, std::span<const std::uint16_t> params,
                                     std::uint32_t polls, bool read_responses);
  // Polls register `offset` until `done(value)`, at most `polls` reads.
  bool poll(std::uint16_t offset, std::uint32_t polls, const std::function<bool(std::uint16_t)>& done);
  void write_aux_keys();
  // Positions the auxiliary port at `address`; returns whether the address
  // was in the second space.
  bool aux_position(std::uint32_t address);
  void release(int index) { taken_[static_cast<std::size_t>(index)] = false; }

  platform::IoBus& bus_;
  std::uint64_t base_;
  BusMode mode_;
  bool aux_port_patch_ = false;
  std::function<void(std::uint32_t)> stall_;
  std::array<bool, 2> taken_{};
  PathCounters counters_;
};

}  // namespace pccard
