#include "drivers/core/information_events.h"

#include <algorithm>
#include <array>

#include "drivers/core/driver_ibss.h"
#include "drivers/core/information_frame.h"
#include "drivers/core/link_state.h"

namespace core {

namespace {

// Error-log values: the first names the information frame handling, the
// second what went wrong.
constexpr std::uint32_t kInformationLog = 5;
constexpr std::uint32_t kReadFailed = 1;
constexpr std::uint32_t kMalformed = 2;
constexpr std::uint32_t kScanOddLength = 3;
constexpr std::uint32_t kOwnIbssAfterOddScanFailed = 4;
constexpr std::uint32_t kJoinFailed = 5;
constexpr std::uint32_t kOwnIbssAfterJoinFailed = 6;

constexpr std::size_t kHeaderBytes = 4;

void log(AdapterContext& adapter, std::uint32_t what) {
  NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE, {kInformationLog, what});
}

bool driver_runs_ibss(const AdapterContext& adapter) { return adapter.ibss_in_driver && adapter.port_type == 4; }

void take_statistics(AdapterContext& adapter, const InformationFrame& f) {
  const auto counters = statistics_counters(f);
  if (!counters) {
    log(adapter, kMalformed);
    return;
  }
  for (std::size_t i = 0; i < counters->size(); ++i) adapter.statistics[i] += (*counters)[i];
  // The firmware cannot see the frames we decrypt ourselves.
  adapter.statistics[kDecryptFailureCounter] = adapter.receive.decrypt_failures;
}

void take_scan_results(AdapterContext& adapter, const InformationFrame& f) {
  const auto results = scan_results(f);
  if (!results) {
    log(adapter, kMalformed);
    return;
  }
  if (results->odd_length) {
    log(adapter, kScanOddLength);
    if (driver_runs_ibss(adapter) && !start_own_ibss(adapter)) log(adapter, kOwnIbssAfterOddScanFailed);
    return;
  }
  if (!driver_runs_ibss(adapter)) return;
  if (join_ibss(adapter, results->entries)) return;
  log(adapter, kJoinFailed);
  if (!start_own_ibss(adapter)) log(adapter, kOwnIbssAfterJoinFailed);
}

}  // namespace

void take_information_frame(AdapterContext& adapter, std::span<const std::uint8_t> read) {
  const auto frame = InformationFrame::parse(read);
  if (!frame) {
    log(adapter, kMalformed);
    return;
  }
  switch (frame->type()) {
    case info::kStatistics:
      take_statistics(adapter, *frame);
      break;
    case info::kScanResults:
    case info::kScanResultsWithRates:
      take_scan_results(adapter, *frame);
      break;
    case info::kLinkStatus:
      if (const auto code = link_status_code(*frame)) take_link_status(adapter, *code);
      else log(adapter, kMalformed);
      break;
    default:
      break;
  }
}

void take_information_event(AdapterContext& adapter) {
  MacController& mac = *adapter.controller;
  const std::uint16_t id = mac.info_buffer_id();
  std::array<std::uint8_t, info::kMaxFrameBytes> frame{};
  // The header first, then only as much as its length asks for: most frames
  // are a few words long.
  bool ok = mac.read_buffer(id, 0, std::span(frame).first(kHeaderBytes));
  std::size_t size = kHeaderBytes;
  if (ok) {
    const std::uint16_t length = get_le16(frame, 0);
    // Words after the type word; a length running past what we read is
    // refused when the frame is parsed.
    const std::size_t contents = length > 0 ? (std::size_t{length} - 1) * 2 : 0;
    size = std::min(frame.size(), kHeaderBytes + contents);
    if (size > kHeaderBytes) {
      ok = mac.read_buffer(id, kHeaderBytes, std::span(frame).subspan(kHeaderBytes, size - kHeaderBytes));
    }
  }
  mac.acknowledge_events(ev::kInformation);
  if (!ok) {
    log(adapter, kReadFailed);
    return;
  }
  take_information_frame(adapter, std::span(frame).first(size));
}

}  // namespace core
