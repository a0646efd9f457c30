/*
 * Carries out the MAC core's controller port over the USB transport. Each operation is one
 * transport call whose wait flag is true, so the caller gets the answer or the time limit's
 * failure. Its status passes through judge, which marks the device gone when a failure comes while
 * the read pipe has stopped. Once the device is marked gone, most operations return failure or an
 * empty result without calling the transport. Records and memory are copied between the
 * transport's vectors and the caller's spans, with size checks and memory cut into message-sized
 * pieces.
 */
#include "drivers/usb/usb_port.h"

#include <algorithm>
#include <vector>

namespace usb {

bool UsbPort::judge(NDIS_STATUS status) {
  if (status != NDIS_STATUS_SUCCESS && !transport_.reading()) set_device_gone(true);
  return status == NDIS_STATUS_SUCCESS;
}

bool UsbPort::restart() { return command(core::commands::initialise()); }

bool UsbPort::disable_adapter() { return command(core::commands::disable()); }

bool UsbPort::command(const core::Command& c) {
  if (device_gone()) return false;
  return judge(transport_.command(c.code, c.params[0], c.params[1], c.params[2], static_cast<int>(c.timeout_ms),
                                  true));
}

core::RawCommandResult UsbPort::raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2) {
  core::RawCommandResult r;
  if (device_gone()) return r;
  // Zero-filled, so a call that fails before answering reports status 0 and zero responses; word 0
  // is the status and the other three become responses.
  std::array<std::uint16_t, 4> answer{};
  const bool ok = judge(transport_.command(code, p0, p1, p2, kRawCommandTimeLimit, true, &answer));
  // completed is true on success, and also when the status word has a failure bit set, since the
  // firmware answered even if it refused.
  r.status = answer[0];
  std::copy(answer.begin() + 1, answer.end(), r.responses.begin());
  // A command refused by the firmware still completed.
  r.completed = ok || (answer[0] & core::kStatusFailureMask) != 0;
  return r;
}

core::RecordReadResult UsbPort::read_record(std::uint16_t id, std::span<std::uint8_t> buffer) {
  constexpr std::size_t kSmallest = 6;
  // Checked before the device state; a 4-byte buffer gets {false, 0, 6} and no transfer.
  if (buffer.size() < kSmallest) return {false, 0, kSmallest};
  if (device_gone()) return {};
  std::vector<std::uint8_t> record;
  if (!judge(transport_.read_record(id, true, &record))) return {};
  // A record larger than the buffer is reported by its size as the bytes needed, with nothing
  // copied.
  if (record.size() > buffer.size()) return {false, 0, record.size()};
  std::copy(record.begin(), record.end(), buffer.begin());
  return {true, record.size(), 0};
}

bool UsbPort::write_record(std::span<const std::uint8_t> record) {
  if (device_gone() || record.size() < 4) return false;
  // The first little-endian word counts 16-bit words after itself, so the bytes sent are that
  // count times 2 plus 2; a first word of 3 sends 8 bytes and ignores the rest.
  const std::size_t size = std::size_t{core::get_le16(record, 0)} * 2 + 2;
  if (size < 4 || size > record.size()) return false;
  return judge(transport_.write_record(record.first(size), true));
}

bool UsbPort::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  // An odd last byte is dropped: a 7-byte span reads 6.
  out = out.first(out.size() / 2 * 2);
  while (!out.empty()) {
    if (device_gone()) return false;
    const std::size_t n = std::min(out.size(), usb_msg::kMaxReadMemoryBytes);
    std::vector<std::uint8_t> data;
    // A piece shorter than asked fails the whole read; the pieces already copied stay in out.
    if (!judge(transport_.read_memory(address, n, true, &data)) || data.size() != n) return false;
    std::copy(data.begin(), data.end(), out.begin());
    out = out.subspan(n);
    address += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool UsbPort::write_memory(std::uint32_t address, std::span<const std::uint8_t> data) {
  data = data.first(data.size() / 2 * 2);
  while (!data.empty()) {
    if (device_gone()) return false;
    const std::size_t n = std::min(data.size(), usb_msg::kMaxWriteMemoryBytes);
    if (!judge(transport_.write_memory(address, data.first(n), true))) return false;
    data = data.subspan(n);
    address += static_cast<std::uint32_t>(n);
  }
  return true;
}

core::FrameSubmit UsbPort::submit_frame(std::span<const std::uint8_t> frame) {
  if (device_gone()) return core::FrameSubmit::Lost;
  // Only a Taken handover counts as sent; any other answer is reported as Lost.
  return transport_.send_frame(frame) == FrameHandover::Taken ? core::FrameSubmit::Sent : core::FrameSubmit::Lost;
}

}  // namespace usb
