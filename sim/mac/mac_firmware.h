#pragma once
// The substitute MAC controller: the firmware state and behaviour behind the
// registers (or, later, behind USB messages). It keeps the record table, runs
// commands, owns the firmware buffers and the adapter memory, and raises
// events. A front-end (MacRegisterFrontEnd for the PC Card) turns register
// accesses into calls here; a USB message front-end can sit over the same
// object.
//
// Time: a command completes a fixed device time after it was issued. Device
// time comes from the clock given at construction (the I/O bus's now(), which
// moves with the driver's stalls), and the firmware catches up lazily on every
// access, so runs are repeatable on the virtual clock.
//
// Interrupt line: asserted while (event status & interrupt enable) != 0.
// on_interrupt is called when the line goes from low to high, synchronously
// from inside whatever register access or hook raised it; a host delivering
// interrupts should post its service routine rather than run it inline.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/ring/ring_log.h"

namespace sim {

using Clock = std::function<platform::TimePoint()>;

struct IssuedCommand {
  std::uint16_t code = 0;
  std::array<std::uint16_t, 3> params{};
  platform::TimePoint at{0};
};

struct WrittenRecord {
  std::uint16_t id = 0;
  std::vector<std::uint16_t> data;
};

struct TransmittedFrame {
  std::uint16_t buffer_id = 0;
  // The transmit descriptor and the payload its data length announces.
  std::vector<std::uint8_t> bytes;
};

// What tells one adapter from another: its permanent address and serial
// number (the applet's scrambled keys are keyed by both).
struct AdapterIdentity {
  std::array<std::uint8_t, 6> address{};
  std::string serial;

  // The identity of a host's adapter number n: number 0 has the firmware's
  // default address and serial, and each further number counts both on, so
  // that no two of a host's adapters share them and each keeps its own from
  // run to run.
  static AdapterIdentity numbered(unsigned n);
};

class MacFirmware {
 public:
  // Every firmware buffer (transmit, receive, information) holds this much.
  static constexpr std::size_t kBufferBytes = 2400;
  static constexpr std::size_t kTransmitBuffers = 16;
  static constexpr std::size_t kFrameBuffers = 8;
  // Failure code the firmware puts in status bits 8-14.
  static constexpr std::uint16_t kStatusRejected = 0x0100;
  // Defaults of the fixed records.
  static constexpr std::array<std::uint8_t, 6> kPermanentAddress = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};
  static constexpr std::uint16_t kDownloadPage = 0x0300;
  static constexpr std::uint16_t kDownloadOffset = 0x0010;
  static constexpr std::uint16_t kDownloadLength = 8192;

  explicit MacFirmware(Clock clock, AdapterIdentity identity = AdapterIdentity::numbered(0));

  const AdapterIdentity& identity() const { return identity_; }

  // ---- events and the interrupt line
  std::uint16_t event_status();
  std::uint16_t interrupt_enable() const { return interrupt_enable_; }
  void set_interrupt_enable(std::uint16_t mask);
  void acknowledge(std::uint16_t bits);
  bool interrupt_asserted();
  std::function<void()> on_interrupt;

  // ---- commands
  bool busy();
  // Ignored (and logged as not accepted) while a command is still running.
  void issue(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2);
  std::uint16_t status();
  std::uint16_t response(int i);

  // ---- buffers named by id: firmware buffers, or the window of a record id
  std::uint8_t read_byte(std::uint16_t id, std::uint32_t position);
  void write_byte(std::uint16_t id, std::uint32_t position, std::uint8_t value);
  // The same for a run of bytes from `position` on, as a buffer access path
  // moves them: past the end a buffer reads zeros and drops what is written.
  void read_bytes(std::uint16_t id, std::uint32_t position, std::span<std::uint8_t> out);
  void write_bytes(std::uint16_t id, std::uint32_t position, std::span<const std::uint8_t> data);
  std::uint16_t receive_buffer_id();
  std::uint16_t information_buffer_id();
  std::uint16_t allocation_buffer_id();
  // The bytes of a firmware buffer (empty when the id names none).
  std::vector<std::uint8_t> buffer(std::uint16_t id) const;

  // ---- adapter memory (bit 31 of an address selects the second space)
  std::uint16_t memory_word(std::uint32_t address) const;
  void set_memory_word(std::uint32_t address, std::uint16_t value);
  // The stored-settings area as record 0xFD04 places it.
  bool split_memory_layout() const;
  void set_split_memory_layout(bool split);
  std::uint32_t config_memory_address() const;

  // ---- records (data words, the id not included)
  std::optional<std::vector<std::uint16_t>> record(std::uint16_t id) const;
  void set_record(std::uint16_t id, std::vector<std::uint16_t> data);
  void remove_record(std::uint16_t id);
  // A record whose header lies: another length and/or another id is reported.
  void override_record_header(std::uint16_t id, std::optional<std::uint16_t> length,
                              std::optional<std::uint16_t> reported_id);

  // ---- what happened, for tests and for the radio medium: the latest
  // entries of each log (RingLog's small default unless a test asks for more)
  // with exact totals.
  const platform::RingLog<IssuedCommand>& command_log() const { return commands_; }
  const platform::RingLog<WrittenRecord>& record_log() const { return record_writes_; }
  const platform::RingLog<TransmittedFrame>& transmitted() const { return transmitted_; }
  void set_log_capacity(std::size_t entries);
  bool port_enabled() const { return port_enabled_; }
  std::size_t allocated_buffers() const { return allocated_.size(); }
  // The 32 counters, counting from the last statistics report.
  std::array<std::uint16_t, 32>& statistics() { return statistics_; }

  std::function<void(const TransmittedFrame&)> on_transmit;
  std::function<void(const WrittenRecord&)> on_record_written;
  std::function<void(bool enabled)> on_port_enabled;

  // A frame handed over whole, descriptor and payload (the USB message
  // path): it goes on air as a transmitted buffer would.
  void send_frame(std::uint16_t buffer_id, std::vector<std::uint8_t> descriptor_and_payload);

  // ---- hooks for the radio medium: put something in a buffer and signal it.
  // False when every frame buffer is taken (the frame is lost, as on air).
  bool deliver_frame(std::span<const std::uint8_t> descriptor_and_payload);
  bool deliver_information(std::uint16_t type, std::span<const std::uint16_t> words);
  void raise_events(std::uint16_t bits);

  // ---- fault injection
  void set_stuck_busy(bool stuck) { stuck_busy_ = stuck; }
  void set_never_completes(std::uint16_t code, bool never);
  // Completes `code` with `status_bits` (within 0x7F00) and without effect; 0 heals.
  void fail_command(std::uint16_t code, std::uint16_t status_bits);
  // Record `id` reads back through the buffer path differently from what the
  // driver wrote there.
  void set_readback_corrupt(std::uint16_t id, bool corrupt);
  void set_command_duration(std::uint16_t code, platform::Duration d) { durations_[code] = d; }

 private:
  struct Pending {
    IssuedCommand command;
    platform::TimePoint due{0};
    bool never = false;
  };
  struct Staging {
    std::vector<std::uint8_t> bytes;
    bool written_by_host = false;
  };
  struct HeaderOverride {
    std::optional<std::uint16_t> length;
    std::optional<std::uint16_t> id;
  };

  void advance();
  void complete(const IssuedCommand& c);
  // Runs the command; returns the failure bits (0 = success).
  std::uint16_t execute(const IssuedCommand& c, std::array<std::uint16_t, 3>& responses);
  std::uint16_t do_allocate(std::uint16_t bytes, std::array<std::uint16_t, 3>& responses);
  std::uint16_t do_transmit(std::uint16_t id);
  std::uint16_t do_inquire(std::uint16_t what);
  std::uint16_t do_read_record(std::uint16_t id);
  std::uint16_t do_write_record(std::uint16_t id);
  std::uint16_t do_program_commit();
  void reset_runtime();
  void update_interrupt();
  std::optional<std::uint16_t> take_frame_buffer();
  platform::Duration duration(std::uint16_t code) const;
  static bool is_record_id(std::uint16_t id) { return id >= 0xFC00; }

  Clock clock_;
  AdapterIdentity identity_;
  std::uint16_t raised_ = 0;  // event bits not backed by a queue
  std::uint16_t interrupt_enable_ = 0;
  bool line_ = false;

  std::optional<Pending> pending_;
  std::uint16_t status_ = 0;
  std::array<std::uint16_t, 3> responses_{};
  bool stuck_busy_ = false;
  std::set<std::uint16_t> never_complete_;
  std::map<std::uint16_t, std::uint16_t> failing_;
  std::map<std::uint16_t, platform::Duration> durations_;

  std::map<std::uint16_t, std::vector<std::uint8_t>> buffers_;
  std::set<std::uint16_t> allocated_;
  std::set<std::uint16_t> frame_buffers_in_use_;
  std::deque<std::uint16_t> allocation_queue_;
  std::deque<std::uint16_t> receive_queue_;
  std::deque<std::uint16_t> information_queue_;
  std::map<std::uint16_t, Staging> staging_;
  std::set<std::uint16_t> corrupt_readback_;

  std::map<std::uint16_t, std::vector<std::uint16_t>> records_;
  std::map<std::uint16_t, HeaderOverride> header_overrides_;
  std::map<std::uint32_t, std::uint16_t> memory_;
  struct Program {
    std::uint32_t address = 0;
    std::uint16_t bytes = 0;
  };
  std::optional<Program> program_;

  bool port_enabled_ = false;
  std::array<std::uint16_t, 32> statistics_{};
  platform::RingLog<IssuedCommand> commands_;
  platform::RingLog<WrittenRecord> record_writes_;
  platform::RingLog<TransmittedFrame> transmitted_;
};

}  // namespace sim
