#pragma once
// The PC Card driver's register layer: the MAC controller reached through its
// 16-bit registers on the I/O bus. It is the PC Card's side of the MAC
// core's port: records, commands and adapter memory by registers and
// polling, frames into the firmware's transmit buffers, whose ids it keeps. In the normal mode the registers are I/O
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
#include <vector>

#include "drivers/core/hw/controller_port.h"
#include "drivers/core/hw/mac_defs.h"
#include "platform/bus/io_bus.h"

namespace pccard {

enum class BusMode { Ports, Pci };

enum class FrameWriteResult { Written, Failed, CheckMismatch };

// The transmit buffers the firmware lends the driver.
inline constexpr std::size_t kTransmitBuffers = 3;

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

class RegisterLayer final : public core::ControllerPort {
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

  // ---- registers (offsets of core::reg, normal-mode numbering); a removed
  // card reads 0xFFFF
  std::uint16_t read_register(std::uint16_t offset);
  void write_register(std::uint16_t offset, std::uint16_t value);
  std::uint16_t event_status() { return read_register(core::reg::kEventStatus); }
  std::uint16_t interrupt_enable() { return read_register(core::reg::kInterruptEnable); }
  void set_interrupt_enable(std::uint16_t mask) { write_register(core::reg::kInterruptEnable, mask); }
  void acknowledge_events(std::uint16_t bits) { write_register(core::reg::kEventAck, bits); }
  std::uint16_t info_buffer_id() { return read_register(core::reg::kInfoBufferId); }
  std::uint16_t receive_buffer_id() { return read_register(core::reg::kReceiveBufferId); }
  std::uint16_t allocation_buffer_id() { return read_register(core::reg::kAllocationBufferId); }
  // The processor busy-wait between polls (KeStallExecutionProcessor).
  void stall(std::uint32_t microseconds);
  // Polls the event status every 10 µs until any of `bits` is set; at most
  // `max_polls` reads. Acknowledges nothing.
  bool wait_event(std::uint16_t bits, std::uint32_t max_polls);
  // Polls the command register every 10 µs until its busy bit is clear; at
  // most `max_polls` reads (the bring-up's last step uses kBringUpIdlePolls).
  bool wait_not_busy(std::uint32_t max_polls);

  // ---- buffer access: bytes at `offset` of a firmware buffer or record id
  bool read_buffer(std::uint16_t id, std::uint16_t offset, std::span<std::uint8_t> out);
  bool write_buffer(std::uint16_t id, std::uint16_t offset, std::span<const std::uint8_t> data);
  // A transmit frame (descriptor and payload) at offset 0 of firmware buffer
  // `buffer_id`, an odd size padded with a zero byte, then the write check:
  // `check` and three zero words. The check word is read back to prove the
  // copy reached the buffer; CheckMismatch when it did not.
  FrameWriteResult write_frame(std::uint16_t buffer_id, std::span<const std::uint8_t> frame, std::uint16_t check);

  // ---- the auxiliary port (bit 31 of an address selects the second space)
  bool aux_enable();
  bool aux_disable();
  bool aux_read(std::uint32_t address, std::span<std::uint8_t> out);
  bool aux_write(std::uint32_t address, std::span<const std::uint8_t> data);

  // ---- transmit buffers: free ones, and busy ones in sending order
  const std::vector<std::uint16_t>& free_buffers() const { return free_buffers_; }
  const std::vector<std::uint16_t>& busy_buffers() const { return busy_buffers_; }
  // An allocation event named `last_freed`: the busy buffers up to and
  // including it are free again.
  void reclaim_transmit_buffers(std::uint16_t last_freed);

  // ---- the MAC core's port
  // Interrupts off, events acknowledged, the PCI setup registers in the PCI
  // mode, the initialise command, events acknowledged again; the transmit
  // buffers of an earlier bring-up are forgotten.
  bool restart() override;
  // Waits for the command register to settle, then lets the driver's events
  // raise the interrupt.
  void events_on() override;
  // Interrupts off, disable command, all events acknowledged.
  bool disable_adapter() override;
  // The interrupt enable register as it was, then 0; put back on release.
  std::uint32_t hold_events() override;
  void release_events(std::uint32_t held) override;
  void pause(std::uint32_t microseconds) override { stall(microseconds); }
  bool dump_registers(std::span<std::uint8_t, core::kRegisterDumpBytes> out) override;

  // Issues `command` and waits max(timeout, 10) × 100 polls for completion.
  bool command(const core::Command& command) override;
  // Up to 200000 completion polls whatever the command.
  core::RawCommandResult raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                     std::uint16_t p2) override;

  core::RecordReadResult read_record(std::uint16_t id, std::span<std::uint8_t> buffer) override;
  // Writes the record, reads it back and commits it with the write-record
  // command. A read-back that differs is counted in record_write_retries()
  // and not committed.
  bool write_record(std::span<const std::uint8_t> record) override;

  bool open_memory() override { return aux_enable(); }
  bool close_memory() override { return aux_disable(); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override { return aux_read(address, out); }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> data) override {
    return aux_write(address, data);
  }

  // Allocates the three transmit buffers (allocate command, then the
  // allocation event names the buffer).
  bool prepare_transmit() override;
  bool can_submit() const override { return !free_buffers_.empty(); }
  // Into the first free buffer with the next write check, then the transmit
  // command; the buffer is busy until an allocation event gives it back.
  core::FrameSubmit submit_frame(std::span<const std::uint8_t> frame) override;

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
  std::vector<std::uint16_t> free_buffers_;
  std::vector<std::uint16_t> busy_buffers_;
  std::uint16_t check_value_ = 0;
};

}  // namespace pccard
