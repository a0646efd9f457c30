/*
 * Serves the substitute controller over USB: one vendor interface whose bulk-out messages become
 * firmware commands, record and memory accesses, or frames to send, with answers queued for bulk
 * in. Each command runs to completion inside the message handler, which steps device_time_ by
 * fixed amounts while polling the firmware's busy flag, up to a patience limit. When no answer is
 * waiting, a bulk-in read instead pulls the next information record or received frame out of the
 * firmware's event state and acknowledges that event.
 */
#include "sim/mac/mac_usb_front_end.h"

#include <algorithm>
#include <array>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/receive_descriptor.h"
#include "drivers/usb/usb_messages.h"
#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

using namespace std::chrono_literals;
using usb_msg::word;
namespace type = usb_msg::type;

// Polling step of run_command: the wait ends once the firmware is idle or kCommandPatience has
// passed in steps of this size.
constexpr platform::Duration kCommandStep = 100us;

// Two bytes per word, laid out by usb_msg::words_message.
std::vector<std::uint8_t> words_bytes(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> m(words.size() * 2);
  usb_msg::words_message(m, words);
  return m;
}

}  // namespace

MacUsbFrontEnd::MacUsbFrontEnd(MacFirmware& firmware) : firmware_(firmware) {
  // A single interface of class 0xFF with 64-byte bulk in and out endpoints and an 8-byte
  // interrupt endpoint with interval 10.
  configuration_.interfaces.push_back({0, 0, 0xFF, 0, 0,
                                       {{kBulkIn, platform::UsbTransferType::Bulk, 64, 0},
                                        {kBulkOut, platform::UsbTransferType::Bulk, 64, 0},
                                        {kInterrupt, platform::UsbTransferType::Interrupt, 8, 10}}});
}

std::vector<std::uint8_t> MacUsbFrontEnd::configuration_descriptor() const { return configuration_.emit(); }

std::uint32_t MacUsbFrontEnd::receive(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
  // Only the bulk-out endpoint takes messages; a write to any other endpoint stalls.
  if (endpoint != kBulkOut) return platform::USBD_STATUS_STALL_PID;
  constexpr std::size_t kKept = 64;
  received_.emplace_back(data.begin(), data.end());
  // Only the latest 64 messages are kept for inspection; the oldest is dropped first.
  if (received_.size() > kKept) received_.pop_front();
  handle(data);
  return platform::USBD_STATUS_SUCCESS;
}

std::optional<std::vector<std::uint8_t>> MacUsbFrontEnd::send(std::uint8_t endpoint) {
  if (endpoint != kBulkIn) return std::nullopt;
  // Queued answers go out before any new firmware traffic is looked at.
  if (!to_host_.empty()) {
    std::vector<std::uint8_t> m = std::move(to_host_.front());
    to_host_.pop_front();
    return m;
  }
  return next_from_firmware();
}

void MacUsbFrontEnd::answer(std::vector<std::uint8_t> message) {
  // on_answer sees every answer, empty ones included, but only non-empty ones are queued for the
  // host.
  if (on_answer) on_answer(message);
  if (!message.empty()) to_host_.push_back(std::move(message));
}

std::optional<std::array<std::uint16_t, 4>> MacUsbFrontEnd::run_command(std::uint16_t code, std::uint16_t p0,
                                                                        std::uint16_t p1, std::uint16_t p2) {
  // A command still running from before keeps the firmware from taking this
  // one; the host hears nothing, as it would from a hung controller.
  if (firmware_.busy()) return std::nullopt;
  firmware_.issue(code, p0, p1, p2);
  // A command that never completes returns nothing and stays pending, so the firmware also stays
  // busy and later commands get no answer until it finishes.
  const platform::TimePoint give_up = device_time_ + kCommandPatience;
  while (firmware_.busy() && device_time_ < give_up) device_time_ += kCommandStep;
  if (firmware_.busy()) return std::nullopt;
  // Acknowledging completion here keeps the event from lingering for next_from_firmware to find.
  firmware_.acknowledge(core::ev::kCommandCompleted);
  return std::array<std::uint16_t, 4>{firmware_.status(), firmware_.response(0), firmware_.response(1),
                                      firmware_.response(2)};
}

void MacUsbFrontEnd::handle(std::span<const std::uint8_t> m) {
  // Messages shorter than the minimum or longer than one transfer can carry are only counted in
  // ignored_.
  if (m.size() < usb_msg::kMinimumMessage || m.size() > usb_msg::transfer_length(usb_msg::kMessageBytes)) {
    ++ignored_;
    return;
  }
  switch (word(m, 0)) {
    case type::kFrame: return handle_frame(m);
    case type::kCommand: {
      // A command message is five words, type, code and three parameters; a shorter one falls
      // through to the ignored count.
      if (m.size() < 10) break;
      if (auto r = run_command(word(m, 1), word(m, 2), word(m, 3), word(m, 4))) {
        answer(words_bytes({type::kCommandAnswer, (*r)[0], (*r)[1], (*r)[2], (*r)[3]}));
      }
      return;
    }
    case type::kWriteRecord: return handle_write_record(m);
    case type::kReadRecord: return handle_read_record(m);
    case type::kWriteMemory: return handle_write_memory(m);
    case type::kReadMemory: return handle_read_memory(m);
    default: break;
  }
  ++ignored_;
}

void MacUsbFrontEnd::handle_frame(std::span<const std::uint8_t> m) {
  if (m.size() < core::frame_desc::kBytes) {
    ++ignored_;
    return;
  }
  // The payload is what the data length announces, and no more than the
  // message holds.
  const std::size_t data_length = word(m, core::frame_desc::kDataLength / 2);
  // The descriptor goes whole, and the payload is cut to the smaller of the announced length and
  // what the message holds: an announced 100 with 40 bytes following sends 40.
  const std::size_t size =
      core::frame_desc::kBytes + std::min(data_length, m.size() - core::frame_desc::kBytes);
  firmware_.send_frame(0, std::vector<std::uint8_t>(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(size)));
}

void MacUsbFrontEnd::handle_write_record(std::span<const std::uint8_t> m) {
  if (m.size() < 6) {
    ++ignored_;
    return;
  }
  const std::uint16_t id = word(m, 2);
  // Word 1 is the record length in words, which covers the id and the data, so length 3 copies 8
  // bytes (length word, id, two data words) into the record window from position 0, capped by what
  // the message holds after its type word.
  const std::size_t record_bytes = std::min(std::size_t{word(m, 1)} * 2 + 2, m.size() - 2);
  for (std::size_t i = 0; i < record_bytes; ++i) {
    firmware_.write_byte(id, static_cast<std::uint32_t>(i), m[2 + i]);
  }
  auto r = run_command(core::cmd::kWriteRecord, id, 0, 0);
  if (r) answer(words_bytes({type::kWriteRecordAnswer, (*r)[0]}));
}

void MacUsbFrontEnd::handle_read_record(std::span<const std::uint8_t> m) {
  if (m.size() < 6) {
    ++ignored_;
    return;
  }
  const std::uint16_t id = word(m, 2);
  auto r = run_command(core::cmd::kReadRecord, id, 0, 0);
  if (!r) return;
  // A failed read still gets an answer: a record of length 0.
  if (!usb_msg::status_ok((*r)[0])) {
    // No such record: an empty one, which the host takes as a failure.
    answer(words_bytes({type::kReadRecordAnswer, 0, id}));
    return;
  }
  auto byte_at = [&](std::uint32_t i) { return firmware_.read_byte(id, i); };
  const std::uint16_t length = platform::get_le16(std::array{byte_at(0), byte_at(1)}, 0);
  // The first window word is the record length, so length 2 gives 6 bytes (length word, id, one
  // data word), capped so that the answer with its type word fits one message.
  const std::size_t size = std::min(std::size_t{length} * 2 + 2, usb_msg::kMessageBytes - 2);
  std::vector<std::uint8_t> out(2 + size);
  usb_msg::put_word(out, 0, type::kReadRecordAnswer);
  for (std::size_t i = 0; i < size; ++i) out[2 + i] = byte_at(static_cast<std::uint32_t>(i));
  answer(std::move(out));
}

void MacUsbFrontEnd::handle_write_memory(std::span<const std::uint8_t> m) {
  if (m.size() < 8) {
    ++ignored_;
    return;
  }
  // Word 1 counts the 4 address bytes plus the data, so 10 means 6 data bytes at the 32-bit
  // address in words 2 and 3.
  const std::size_t count = word(m, 1) >= 4 ? word(m, 1) - 4u : 0;
  const std::uint32_t address = word(m, 2) | (static_cast<std::uint32_t>(word(m, 3)) << 16);
  std::uint16_t status = 0;
  if (word(m, 1) < 4 || count > usb_msg::kMaxWriteMemoryBytes || count > m.size() - 8) {
    status = MacFirmware::kStatusRejected;
  } else {
    for (std::size_t i = 0; i < count; i += 2) {
      // An odd count writes its last byte as a whole word with a zero high byte: count 3 writes
      // two words.
      const std::array<std::uint8_t, 2> two = {m[8 + i], i + 1 < count ? m[8 + i + 1] : std::uint8_t{0}};
      firmware_.set_memory_word(address + static_cast<std::uint32_t>(i), platform::get_le16(two, 0));
    }
  }
  answer(words_bytes({type::kWriteMemoryAnswer, status}));
}

void MacUsbFrontEnd::handle_read_memory(std::span<const std::uint8_t> m) {
  if (m.size() < 8) {
    ++ignored_;
    return;
  }
  const std::size_t count = word(m, 1);
  const std::uint32_t address = word(m, 2) | (static_cast<std::uint32_t>(word(m, 3)) << 16);
  if (count > usb_msg::kMaxReadMemoryBytes) {
    // An oversized request gets an answer with a count of 0 and no data.
    answer(words_bytes({type::kReadMemoryAnswer, 0}));
    return;
  }
  std::vector<std::uint8_t> out(4 + count);
  usb_msg::put_word(out, 0, type::kReadMemoryAnswer);
  usb_msg::put_word(out, 1, static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < count; i += 2) {
    std::array<std::uint8_t, 2> two{};
    platform::put_le16(two, 0, firmware_.memory_word(address + static_cast<std::uint32_t>(i)));
    // An odd count copies only the low byte of the last word read.
    std::copy_n(two.begin(), std::min<std::size_t>(2, count - i), out.begin() + static_cast<std::ptrdiff_t>(4 + i));
  }
  answer(std::move(out));
}

std::optional<std::vector<std::uint8_t>> MacUsbFrontEnd::next_from_firmware() {
  const std::uint16_t events = firmware_.event_status();
  // Information is served before receive, and each call returns at most one message; the event is
  // acknowledged even when the buffer is too short and nothing is returned.
  if (events & core::ev::kInformation) {
    const std::vector<std::uint8_t> b = firmware_.buffer(firmware_.information_buffer_id());
    firmware_.acknowledge(core::ev::kInformation);
    if (b.size() < 4) return std::nullopt;
    // The buffer starts with a length in words, so it yields length * 2 + 2 bytes, capped by the
    // buffer size and by the room left after the type word.
    const std::size_t size = std::min({std::size_t{usb_msg::word(b, 0)} * 2 + 2, b.size(), usb_msg::kMessageBytes - 2});
    std::vector<std::uint8_t> out(2 + size);
    usb_msg::put_word(out, 0, type::kInformation);
    std::copy_n(b.begin(), size, out.begin() + 2);
    return out;
  }
  if (events & core::ev::kReceive) {
    const std::vector<std::uint8_t> b = firmware_.buffer(firmware_.receive_buffer_id());
    firmware_.acknowledge(core::ev::kReceive);
    if (b.size() < core::frame_desc::kBytes) return std::nullopt;
    const std::size_t data_length = usb_msg::word(b, core::frame_desc::kDataLength / 2);
    // A received frame goes out as descriptor plus announced payload with no type word added,
    // capped by the buffer and by one message.
    const std::size_t size =
        std::min({core::frame_desc::kBytes + data_length, b.size(), usb_msg::kMessageBytes});
    return std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // Events a register interface would raise mean nothing here.
  if (events & (core::ev::kAllocation | core::ev::kCommandCompleted)) {
    // Both are acknowledged so they neither stay set nor keep the interrupt line up.
    firmware_.acknowledge(core::ev::kAllocation | core::ev::kCommandCompleted);
  }
  return std::nullopt;
}

}  // namespace sim
