#include "drivers/core/adapter/port_start.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace core {

namespace {

constexpr std::uint16_t kScanModeDriverScan = 3;

bool read_current_bssid(AdapterContext& adapter) {
  auto r = adapter.controller->get_record(rid::kCurrentBssid);
  if (!r || r->data.size() < 3) return false;
  const auto bytes = r->data_bytes();
  std::copy_n(bytes.begin(), 6, adapter.current_bssid.begin());
  return true;
}

}  // namespace

bool start_port(AdapterContext& adapter) {
  ControllerPort& mac = *adapter.controller;
  const auto channel = static_cast<std::uint16_t>(adapter.channel);
  std::vector<std::function<bool()>> steps;
  std::uint16_t link_after = link::kSearching;
  switch (adapter.port_type) {
    case 0:
      steps = {[&] { return mac.put_word(rid::kBeaconInterval, adapter.beacon_period); },
               [&] { return mac.put_word(rid::kOwnChannel, channel); },
               [&] { return mac.put_word(rid::kPortType, 0); },
               [&] { return mac.command(commands::enable()); }};
      break;
    case 1:
      steps = {[&] { return mac.put_word(rid::kPortType, 1); },
               [&] { return mac.command(commands::enable()); }};
      break;
    case 3:
      steps = {[&] { return mac.put_word(rid::kOwnChannel, channel); },
               [&] { return mac.put_word(rid::kPortType, 3); },
               [&] { return mac.command(commands::enable()); },
               [&] { return read_current_bssid(adapter); }};
      link_after = link::kStartedOrOutOfRange;
      break;
    case 4:
      steps = {[&] { return mac.put_word(rid::kScanMode, kScanModeDriverScan); },
               [&] { return mac.put_word(rid::kPortType, 1); },
               [&] { return mac.command(commands::enable()); },
               [&] { return mac.put_record(Record{rid::kScanRequest, {0xFFFF, 2}}); }};
      break;
    default:
      steps = {[] { return false; }};
      break;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i]()) {
      adapter.link_state = link::kDown;
      NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE,
                             {adapter.port_type, 1, static_cast<std::uint32_t>(i + 1)});
      return false;
    }
  }
  adapter.link_state = link_after;
  return true;
}

}  // namespace core
