#include "drivers/pccard/event_work.h"

#include <algorithm>
#include <array>
#include <vector>

#include "drivers/core/adapter/controller_events.h"
#include "drivers/core/link/information_frame.h"
#include "drivers/core/receive/receive_area.h"
#include "drivers/core/receive/receive_descriptor.h"

namespace pccard {

namespace {

namespace ev = core::ev;

constexpr std::uint16_t kEventBits = 0x1FFF;

// Error-log values of the information frame handling: the frame could not be read.
constexpr std::uint32_t kInformationLog = 5;
constexpr std::uint32_t kReadFailed = 1;

constexpr std::size_t kInformationHeaderBytes = 4;

// The descriptor, then as much of the payload as its data length names and
// the core could ever take; a longer frame reaches the core short and is
// refused there.
void take_received_frame(core::AdapterContext& adapter, RegisterLayer& regs) {
  const std::uint16_t id = regs.receive_buffer_id();
  std::array<std::uint8_t, core::frame_desc::kBytes + core::ReceiveArea::kDataBytes> frame{};
  const auto descriptor = std::span(frame).first(core::frame_desc::kBytes);
  if (!regs.read_buffer(id, 0, descriptor)) return;
  const auto d = core::ReceiveDescriptor::parse(descriptor);
  if (!d) return;
  const std::size_t body = std::min<std::size_t>(d->data_length(), core::ReceiveArea::kDataBytes);
  if (body > 0 && !regs.read_buffer(id, core::frame_desc::kBytes,
                                    std::span(frame).subspan(core::frame_desc::kBytes, body))) {
    return;
  }
  core::frame_received(adapter, std::span(frame).first(core::frame_desc::kBytes + body));
}

void take_information(core::AdapterContext& adapter, RegisterLayer& regs) {
  const std::uint16_t id = regs.info_buffer_id();
  std::array<std::uint8_t, core::info::kMaxFrameBytes> frame{};
  // The header first, then only as much as its length asks for: most frames
  // are a few words long.
  bool ok = regs.read_buffer(id, 0, std::span(frame).first(kInformationHeaderBytes));
  std::size_t size = kInformationHeaderBytes;
  if (ok) {
    const std::uint16_t length = core::get_le16(frame, 0);
    // Words after the type word; a length running past what we read is
    // refused when the frame is parsed.
    const std::size_t contents = length > 0 ? (std::size_t{length} - 1) * 2 : 0;
    size = std::min(frame.size(), kInformationHeaderBytes + contents);
    if (size > kInformationHeaderBytes) {
      ok = regs.read_buffer(id, kInformationHeaderBytes,
                            std::span(frame).subspan(kInformationHeaderBytes, size - kInformationHeaderBytes));
    }
  }
  regs.acknowledge_events(ev::kInformation);
  if (!ok) {
    NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE, {kInformationLog, kReadFailed});
    return;
  }
  core::information_received(adapter, std::span(frame).first(size));
}

// One event at a time, receive first; false when none is pending or the
// adapter died.
bool serve_one_event(core::AdapterContext& adapter, RegisterLayer& regs) {
  const auto events = static_cast<std::uint16_t>(regs.event_status() & kEventBits);
  if (events & ev::kDeadAdapter) {
    regs.set_device_gone(true);
    return false;
  }
  if (events & ev::kReceive) {
    take_received_frame(adapter, regs);
    regs.acknowledge_events(ev::kReceive);
  } else if (events & ev::kAllocation) {
    regs.reclaim_transmit_buffers(regs.allocation_buffer_id());
    regs.acknowledge_events(ev::kAllocation);
  } else if (events & ev::kInformation) {
    take_information(adapter, regs);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void handle_events(core::AdapterContext& adapter) {
  if (!core::events_wanted(adapter)) {
    if (adapter.controller) registers(adapter).acknowledge_events(ev::kAll);
    return;
  }
  RegisterLayer& regs = registers(adapter);
  while (!adapter.device_gone() && serve_one_event(adapter, regs)) regs.stall(core::kPollStepMicros);
  core::events_served(adapter);
}

}  // namespace pccard
