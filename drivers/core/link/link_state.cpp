#include "drivers/core/link/link_state.h"

#include <algorithm>

#include "drivers/core/link/media_state.h"

namespace core {

namespace {

bool always_connected(const AdapterContext& adapter) {
  // Ad hoc networks have no association to lose: the firmware's own IBSS,
  // and every mode of the driver-managed one but infrastructure.
  if (adapter.ibss_in_driver) return adapter.port_type != 1;
  return adapter.port_type == 3;
}

void indicate(AdapterContext& adapter, NDIS_STATUS status) {
  NdisMIndicateStatus(adapter.ndis_handle, status, nullptr, 0);
  NdisMIndicateStatusComplete(adapter.ndis_handle);
}

}  // namespace

bool evaluate_link(AdapterContext& adapter) {
  if (!adapter.radio_enabled()) {
    adapter.link_state = link::kStartedOrOutOfRange;
    return false;
  }
  if (always_connected(adapter)) return true;
  ControllerPort& mac = *adapter.controller;
  if (auto bssid = mac.get_record(rid::kCurrentBssid); bssid && bssid->data.size() >= 3) {
    const auto bytes = bssid->data_bytes();
    std::copy_n(bytes.begin(), adapter.current_bssid.size(), adapter.current_bssid.begin());
  }
  const auto status = mac.get_record(rid::kPortStatus);
  if (!status || status->data.empty()) {
    adapter.link_state = link::kDown;
  } else {
    switch (status->data[0]) {
      case port_status::kIbss:
      case port_status::kAssociated:
        adapter.link_state = link::kConnected;
        break;
      case port_status::kSearching:
      case port_status::kSearchingAgain:
        adapter.link_state = link::kSearching;
        break;
      default:
        adapter.link_state = link::kStartedOrOutOfRange;
        break;
    }
  }
  return adapter.link_state == link::kConnected;
}

void take_link_status(AdapterContext& adapter, std::uint16_t code) {
  LinkWatch& w = adapter.watch;
  if (evaluate_link(adapter)) {
    if (adapter.disconnect_reported && w.kept_link_code == link_code::kOutOfRange && code == link_code::kInRange) {
      // Back in range after a loss the stack heard of: give it a second to settle.
      w.connect_delay = kConnectDelaySeconds;
    } else {
      w.disconnect_delay = -1;
      // Lost and found again: tell the stack, which may be behind another access point now.
      if (w.kept_link_code == link_code::kDisconnected) code = link_code::kApChanged;
      w.kept_link_code = 0;
      if (adapter.disconnect_reported || code == link_code::kApChanged) {
        indicate(adapter, NDIS_STATUS_MEDIA_CONNECT);
        adapter.disconnect_reported = 0;
      }
    }
    // An addressing reset waiting for the link completes at the next tick.
    if (adapter.reset_countdown > 0) adapter.reset_countdown = 1;
    return;
  }

  w.connect_delay = -1;
  if (adapter.link_state == link::kSearching) {
    if (!adapter.disconnect_reported && w.disconnect_delay < 0) {
      w.disconnect_delay = kDisconnectDelaySeconds;
      w.kept_link_code = code;
    }
    return;
  }
  report_disconnect(adapter);
}

}  // namespace core
