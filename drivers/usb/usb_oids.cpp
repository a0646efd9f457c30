/*
 * Builds the USB adapter's supported identifier list and answers whether an identifier is one of
 * its 802.11 entries, with the names table as the single source for both. The list is built once,
 * on first use, by appending the table's identifiers after the core's list; the 802.11 check
 * searches the table without its first entry, the machine name.
 */
#include "drivers/usb/usb_oids.h"

#include <algorithm>
#include <array>
#include <vector>

namespace usb {

namespace {

// In the order the supported list gives them: the machine name, then the
// 802.11 identifiers.
constexpr core::OidName kNames[] = {
    {"OID_GEN_MACHINE_NAME", OID_GEN_MACHINE_NAME},
    {"OID_802_11_BSSID", OID_802_11_BSSID},
    {"OID_802_11_SSID", OID_802_11_SSID},
    {"OID_802_11_NETWORK_TYPE_IN_USE", OID_802_11_NETWORK_TYPE_IN_USE},
    {"OID_802_11_RSSI", OID_802_11_RSSI},
    {"OID_802_11_BSSID_LIST", OID_802_11_BSSID_LIST},
    {"OID_802_11_BSSID_LIST_SCAN", OID_802_11_BSSID_LIST_SCAN},
    {"OID_802_11_INFRASTRUCTURE_MODE", OID_802_11_INFRASTRUCTURE_MODE},
    {"OID_802_11_SUPPORTED_RATES", OID_802_11_SUPPORTED_RATES},
    {"OID_802_11_CONFIGURATION", OID_802_11_CONFIGURATION},
    {"OID_802_11_ADD_WEP", OID_802_11_ADD_WEP},
    {"OID_802_11_WEP_STATUS", OID_802_11_WEP_STATUS},
    {"OID_802_11_REMOVE_WEP", OID_802_11_REMOVE_WEP},
    {"OID_802_11_DISASSOCIATE", OID_802_11_DISASSOCIATE},
    {"OID_802_11_AUTHENTICATION_MODE", OID_802_11_AUTHENTICATION_MODE},
    {"OID_802_11_RELOAD_DEFAULTS", OID_802_11_RELOAD_DEFAULTS},
};

// Drops only the first entry, the machine name, so every later entry counts as 802.11.
constexpr auto k80211 = std::span(kNames).subspan(1);

}  // namespace

std::span<const NDIS_OID> supported_oids() {
  // A function-local static: built at the first call, and every later call returns the same
  // vector.
  static const std::vector<NDIS_OID> list = [] {
    std::vector<NDIS_OID> l(core::supported_oids().begin(), core::supported_oids().end());
    for (const auto& n : kNames) l.push_back(n.oid);
    return l;
  }();
  return list;
}

// A linear search over the 15 remaining entries, matched on their oid member.
bool is_802_11(NDIS_OID oid) { return std::ranges::find(k80211, oid, &core::OidName::oid) != k80211.end(); }

std::span<const core::OidName> oid_names() { return kNames; }

}  // namespace usb
