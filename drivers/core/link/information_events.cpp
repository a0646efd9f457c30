#include "drivers/core/link/information_events.h"

#include "drivers/core/link/driver_ibss.h"
#include "drivers/core/link/information_frame.h"
#include "drivers/core/link/link_state.h"

namespace core {

namespace {

// Error-log values: the first names the information frame handling, the
// second what went wrong.
constexpr std::uint32_t kInformationLog = 5;
constexpr std::uint32_t kMalformed = 2;
constexpr std::uint32_t kScanOddLength = 3;
constexpr std::uint32_t kOwnIbssAfterOddScanFailed = 4;
constexpr std::uint32_t kJoinFailed = 5;
constexpr std::uint32_t kOwnIbssAfterJoinFailed = 6;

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

}  // namespace core
