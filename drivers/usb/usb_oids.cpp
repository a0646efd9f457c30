#include "drivers/usb/usb_oids.h"

#include <algorithm>
#include <array>
#include <vector>

namespace usb {

namespace {

constexpr auto k80211 = std::to_array<NDIS_OID>({
    OID_802_11_BSSID,
    OID_802_11_SSID,
    OID_802_11_NETWORK_TYPE_IN_USE,
    OID_802_11_RSSI,
    OID_802_11_BSSID_LIST,
    OID_802_11_BSSID_LIST_SCAN,
    OID_802_11_INFRASTRUCTURE_MODE,
    OID_802_11_SUPPORTED_RATES,
    OID_802_11_CONFIGURATION,
    OID_802_11_ADD_WEP,
    OID_802_11_WEP_STATUS,
    OID_802_11_REMOVE_WEP,
    OID_802_11_DISASSOCIATE,
    OID_802_11_AUTHENTICATION_MODE,
    OID_802_11_RELOAD_DEFAULTS,
});

}  // namespace

std::span<const NDIS_OID> supported_oids() {
  static const std::vector<NDIS_OID> list = [] {
    std::vector<NDIS_OID> l(core::supported_oids().begin(), core::supported_oids().end());
    l.push_back(OID_GEN_MACHINE_NAME);
    l.insert(l.end(), k80211.begin(), k80211.end());
    return l;
  }();
  return list;
}

bool is_802_11(NDIS_OID oid) { return std::ranges::find(k80211, oid) != k80211.end(); }

}  // namespace usb
