#pragma once
// The MAC core's one way to the controller. Each transport implements it:
// the PC Card with registers and polling (pccard::RegisterLayer), the USB
// adapter with messages on its bulk pipes whose answers arrive later
// (usb::UsbPort). The core never reads a register: what the controller
// reports reaches it as events carried as data (drivers/core/adapter/
// controller_events.h), and everything it asks goes through here.
//
// Rules every implementation keeps:
//  - every operation reports success as a boolean and leaves the adapter as it
//    was when it fails;
//  - nothing reaches the hardware while the device is gone: operations fail
//    at once;
//  - the port owns the two pieces of adapter state its own operations keep:
//    the device-gone flag and the count of record writes whose read-back
//    differed. The adapter context owns the port and reads them here.
//
// The operations that are sequences of the basic ones (non-volatile write,
// configuration memory) are written once, here, over the virtual primitives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"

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

// What became of a frame handed to the controller.
enum class FrameSubmit { Sent, Lost, CheckMismatch };

// The two windows of the stored-settings area.
struct ConfigMemoryLayout {
  std::uint32_t read_address = kConfigMemoryUnified;
  std::uint32_t write_address = kConfigMemoryUnified;
};

// 27 registers as the register-dump request shows them.
inline constexpr std::size_t kRegisterDumpBytes = 54;

class ControllerPort {
 public:
  virtual ~ControllerPort() = default;

  // ---- adapter state kept with the port
  bool device_gone() const { return device_gone_; }
  void set_device_gone(bool gone) { device_gone_ = gone; }
  std::uint32_t record_write_retries() const { return record_write_retries_; }

  // ---- the controller as a whole
  // Everything held back, then the initialise command: the first step of
  // every bring-up. True when the controller initialised.
  virtual bool restart() = 0;
  // The controller may report events again (bring-up done).
  virtual void events_on() = 0;
  // Halt, shutdown and power-down: events off, disable command, everything
  // pending dropped. True when the disable command succeeded.
  virtual bool disable_adapter() = 0;
  // Holds the controller's events back while the core changes what the
  // event work also touches; release_events puts back what hold returned.
  virtual std::uint32_t hold_events() = 0;
  virtual void release_events(std::uint32_t held) = 0;
  // Lets the controller settle between two writes it must see apart.
  virtual void pause(std::uint32_t microseconds) = 0;
  // The controller's registers for the register-dump request into 54 bytes
  // (gaps left as they are); false when the transport has none.
  virtual bool dump_registers(std::span<std::uint8_t, kRegisterDumpBytes> out) = 0;

  // ---- commands
  // Issues `command` and waits within its time limit for completion; true
  // when it completed with no failure bit in the status.
  virtual bool command(const Command& command) = 0;
  // The raw command request: all three parameters written, status and
  // responses returned whatever they say.
  virtual RawCommandResult raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                       std::uint16_t p2) = 0;

  // ---- records
  // Reads record `id` into `buffer` (header included). A buffer of 5 bytes or
  // less fails asking for 6; one too small for the stored record fails asking
  // for the record's size.
  virtual RecordReadResult read_record(std::uint16_t id, std::span<std::uint8_t> buffer) = 0;
  // Writes the record held in `record` (its length field says how much).
  virtual bool write_record(std::span<const std::uint8_t> record) = 0;
  // Convenience forms over the two above.
  std::optional<Record> get_record(std::uint16_t id);
  bool put_record(const Record& record);
  bool put_word(std::uint16_t id, std::uint16_t value) { return put_record(word_record(id, value)); }

  // ---- adapter memory (bit 31 of an address selects the second address
  // space). Reads and writes move size / 2 words, between open and close.
  virtual bool open_memory() = 0;
  virtual bool close_memory() = 0;
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> data) = 0;

  // Writes straight to adapter memory at `address`.
  bool volatile_write(std::uint32_t address, std::span<const std::uint8_t> data) {
    return write_memory(address, data);
  }
  // Program enable (address, byte count), the data into the download buffer,
  // program commit. Memory must be open.
  bool nonvolatile_write(std::uint32_t address, std::span<const std::uint8_t> data, const DownloadBuffer& download);

  // The stored-settings area, placed after record 0xFD04 (the unified window
  // when that record cannot be read).
  ConfigMemoryLayout config_memory_layout();
  // Reads min(size, 1024) / 2 words of the stored settings.
  bool config_memory_read(std::span<std::uint8_t> out);
  // Writes min(size, 1024) bytes of stored settings between two initialise
  // commands, as a non-volatile write.
  bool config_memory_write(std::span<const std::uint8_t> data, const DownloadBuffer& download);

  // ---- frames
  // What the controller needs before it takes frames (the PC Card's
  // transmit buffers); false when some of it could not be had.
  virtual bool prepare_transmit() = 0;
  // Room for one more frame now.
  virtual bool can_submit() const = 0;
  // A transmit descriptor and its payload, handed over.
  virtual FrameSubmit submit_frame(std::span<const std::uint8_t> frame) = 0;

 protected:
  void count_record_write_mismatch() { ++record_write_retries_; }

 private:
  bool device_gone_ = false;
  std::uint32_t record_write_retries_ = 0;
};

// The controller's events held back for a scope.
class EventsHeld {
 public:
  explicit EventsHeld(ControllerPort& port) : port_(port), held_(port.hold_events()) {}
  ~EventsHeld() { port_.release_events(held_); }
  EventsHeld(const EventsHeld&) = delete;
  EventsHeld& operator=(const EventsHeld&) = delete;

 private:
  ControllerPort& port_;
  std::uint32_t held_;
};

}  // namespace core
