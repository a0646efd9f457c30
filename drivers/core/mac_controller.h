#pragma once
// The MAC core's way to the controller. The PC Card driver implements it with
// registers on the I/O bus (pccard::RegisterLayer); the USB driver will
// implement it with messages over its bulk pipes. Rules every implementation
// keeps:
//  - every operation reports success as a boolean and leaves the adapter as it
//    was when it fails; busy-waits are 10 µs stalls with fixed poll limits;
//  - nothing touches the hardware while the device is gone: operations fail at
//    once and register reads answer 0xFFFF, which is what a removed card reads;
//  - the controller owns the two pieces of adapter state its own operations
//    keep: the device-gone flag and the count of record writes whose read-back
//    differed. The adapter context owns the controller and reads them here.
//
// The operations that are sequences of the basic ones (non-volatile write,
// configuration memory, the disable sequence, waiting for an event) are
// written once, here, over the virtual primitives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/config_record.h"
#include "drivers/core/mac_defs.h"

namespace core {

struct Command {
  std::uint16_t code = 0;
  std::array<std::uint16_t, 3> params{};
  // Only the parameters the command takes are written.
  std::uint8_t param_count = 0;
  std::uint32_t timeout_ms = 0;
};

// The commands of the core with their parameters and time limits.
namespace commands {
constexpr Command initialise(std::uint32_t timeout_ms = cmd::kTimeoutInitialise) {
  return {cmd::kInitialise, {}, 0, timeout_ms};
}
constexpr Command enable() { return {cmd::kEnable, {}, 0, cmd::kTimeoutEnable}; }
constexpr Command disable() { return {cmd::kDisable, {}, 0, cmd::kTimeoutDisable}; }
constexpr Command allocate() { return {cmd::kAllocate, {cmd::kAllocateBytes, 0, 0}, 1, cmd::kTimeoutAllocate}; }
constexpr Command transmit(std::uint16_t buffer_id) {
  return {cmd::kTransmit, {buffer_id, 0, 0}, 1, cmd::kTimeoutTransmit};
}
constexpr Command inquire() { return {cmd::kInquire, {cmd::kInquireStatistics, 0, 0}, 1, cmd::kTimeoutInquire}; }
constexpr Command read_record(std::uint16_t id) { return {cmd::kReadRecord, {id, 0, 0}, 1, cmd::kTimeoutRecord}; }
constexpr Command write_record(std::uint16_t id) { return {cmd::kWriteRecord, {id, 0, 0}, 1, cmd::kTimeoutRecord}; }
constexpr Command program_enable(std::uint32_t address, std::uint16_t byte_count) {
  return {cmd::kProgramEnable,
          {static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16), byte_count},
          3,
          cmd::kTimeoutProgram};
}
constexpr Command program_commit() { return {cmd::kProgramCommit, {0, 0, 0}, 3, cmd::kTimeoutProgram}; }
}  // namespace commands

// Outcome of the raw command request: whether the command completed in time,
// and what the controller answered.
struct RawCommandResult {
  bool completed = false;
  std::uint16_t status = 0;
  std::array<std::uint16_t, 3> responses{};

  bool ok() const { return completed && (status & kStatusFailureMask) == 0; }
};

// Outcome of a record read into a caller's buffer.
struct RecordReadResult {
  bool ok = false;
  // Bytes of the record placed in the buffer (length × 2 + 2) when ok.
  std::size_t size = 0;
  // When the buffer was too small: the bytes it takes; 0 otherwise.
  std::size_t needed = 0;
};

enum class FrameWriteResult { Written, Failed, CheckMismatch };

// The two windows of the stored-settings area.
struct ConfigMemoryLayout {
  std::uint32_t read_address = kConfigMemoryUnified;
  std::uint32_t write_address = kConfigMemoryUnified;
};

class MacController {
 public:
  virtual ~MacController() = default;

  // ---- adapter state kept with the controller
  bool device_gone() const { return device_gone_; }
  void set_device_gone(bool gone) { device_gone_ = gone; }
  std::uint32_t record_write_retries() const { return record_write_retries_; }

  // ---- registers (offsets of core::reg, normal-mode numbering)
  virtual std::uint16_t read_register(std::uint16_t offset) = 0;
  virtual void write_register(std::uint16_t offset, std::uint16_t value) = 0;
  std::uint16_t event_status() { return read_register(reg::kEventStatus); }
  std::uint16_t interrupt_enable() { return read_register(reg::kInterruptEnable); }
  void set_interrupt_enable(std::uint16_t mask) { write_register(reg::kInterruptEnable, mask); }
  void acknowledge_events(std::uint16_t bits) { write_register(reg::kEventAck, bits); }
  std::uint16_t info_buffer_id() { return read_register(reg::kInfoBufferId); }
  std::uint16_t receive_buffer_id() { return read_register(reg::kReceiveBufferId); }
  std::uint16_t allocation_buffer_id() { return read_register(reg::kAllocationBufferId); }

  // The processor busy-wait between polls (KeStallExecutionProcessor).
  virtual void stall(std::uint32_t microseconds) = 0;
  // Polls the event status every 10 µs until any of `bits` is set; at most
  // `max_polls` reads. Acknowledges nothing.
  bool wait_event(std::uint16_t bits, std::uint32_t max_polls);
  // Polls the command register every 10 µs until its busy bit is clear; at
  // most `max_polls` reads (the bring-up's last step uses kBringUpIdlePolls).
  bool wait_not_busy(std::uint32_t max_polls);

  // ---- commands
  // Issues `command` and waits max(timeout, 10) × 100 polls for completion;
  // true when it completed with no failure bit in the status.
  virtual bool command(const Command& command) = 0;
  // The raw command request: all three parameters written, up to 200000
  // completion polls whatever the command, status and responses returned.
  virtual RawCommandResult raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                       std::uint16_t p2) = 0;

  // ---- records
  // Reads record `id` into `buffer` (header included). A buffer of 5 bytes or
  // less fails asking for 6; one too small for the stored record fails asking
  // for the record's size.
  virtual RecordReadResult read_record(std::uint16_t id, std::span<std::uint8_t> buffer) = 0;
  // Writes the record held in `record` (its length field says how much),
  // reads it back and commits it with the write-record command. A read-back
  // that differs is counted in record_write_retries() and not committed.
  virtual bool write_record(std::span<const std::uint8_t> record) = 0;
  // Convenience forms over the two above.
  std::optional<Record> get_record(std::uint16_t id);
  bool put_record(const Record& record);
  bool put_word(std::uint16_t id, std::uint16_t value) { return put_record(word_record(id, value)); }

  // ---- buffer access: bytes at `offset` of a firmware buffer or record id
  virtual bool read_buffer(std::uint16_t id, std::uint16_t offset, std::span<std::uint8_t> out) = 0;
  virtual bool write_buffer(std::uint16_t id, std::uint16_t offset, std::span<const std::uint8_t> data) = 0;
  // A transmit frame (descriptor and payload) at offset 0 of firmware buffer
  // `buffer_id`, an odd size padded with a zero byte, then the write check:
  // `check` and three zero words. The check word is read back to prove the
  // copy reached the buffer; CheckMismatch when it did not. The default runs
  // over write_buffer and read_buffer; the register layer keeps one path.
  virtual FrameWriteResult write_frame(std::uint16_t buffer_id, std::span<const std::uint8_t> frame,
                                       std::uint16_t check);

  // ---- adapter memory through the auxiliary port (bit 31 of an address
  // selects the second address space). Reads and writes move size / 2 words.
  virtual bool aux_enable() = 0;
  virtual bool aux_disable() = 0;
  virtual bool aux_read(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool aux_write(std::uint32_t address, std::span<const std::uint8_t> data) = 0;

  // Writes straight to adapter memory at `address`.
  bool volatile_write(std::uint32_t address, std::span<const std::uint8_t> data) {
    return aux_write(address, data);
  }
  // Program enable (address, byte count), the data into the download buffer,
  // program commit. The auxiliary port must be enabled.
  bool nonvolatile_write(std::uint32_t address, std::span<const std::uint8_t> data, const DownloadBuffer& download);

  // The stored-settings area, placed after record 0xFD04 (the unified window
  // when that record cannot be read).
  ConfigMemoryLayout config_memory_layout();
  // Reads min(size, 1024) / 2 words of the stored settings.
  bool config_memory_read(std::span<std::uint8_t> out);
  // Writes min(size, 1024) bytes of stored settings between two initialise
  // commands, as a non-volatile write.
  bool config_memory_write(std::span<const std::uint8_t> data, const DownloadBuffer& download);

  // Halt, shutdown and power-down: interrupts off, disable command, all events
  // acknowledged. True when the disable command succeeded.
  bool disable_adapter();

 protected:
  void count_record_write_mismatch() { ++record_write_retries_; }

 private:
  bool device_gone_ = false;
  std::uint32_t record_write_retries_ = 0;
};

}  // namespace core
