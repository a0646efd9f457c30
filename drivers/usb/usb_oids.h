#pragma once
// The identifiers the USB adapter answers beyond the PC Card's: the machine
// name the system hands every 5.1 miniport, and the 802.11 identifiers through
// which the system's own wireless configuration sees and steers the adapter.

#include <span>

#include "drivers/core/requests/oids.h"

inline constexpr NDIS_OID OID_GEN_MACHINE_NAME = 0x0001021A;

inline constexpr NDIS_OID OID_802_11_BSSID = 0x0D010101;
inline constexpr NDIS_OID OID_802_11_SSID = 0x0D010102;
inline constexpr NDIS_OID OID_802_11_INFRASTRUCTURE_MODE = 0x0D010108;
inline constexpr NDIS_OID OID_802_11_ADD_WEP = 0x0D010113;
inline constexpr NDIS_OID OID_802_11_REMOVE_WEP = 0x0D010114;
inline constexpr NDIS_OID OID_802_11_DISASSOCIATE = 0x0D010115;
inline constexpr NDIS_OID OID_802_11_AUTHENTICATION_MODE = 0x0D010118;
inline constexpr NDIS_OID OID_802_11_BSSID_LIST_SCAN = 0x0D01011A;
inline constexpr NDIS_OID OID_802_11_WEP_STATUS = 0x0D01011B;
inline constexpr NDIS_OID OID_802_11_RELOAD_DEFAULTS = 0x0D01011C;
inline constexpr NDIS_OID OID_802_11_NETWORK_TYPE_IN_USE = 0x0D010204;
inline constexpr NDIS_OID OID_802_11_RSSI = 0x0D010206;
inline constexpr NDIS_OID OID_802_11_SUPPORTED_RATES = 0x0D01020E;
inline constexpr NDIS_OID OID_802_11_CONFIGURATION = 0x0D010211;
inline constexpr NDIS_OID OID_802_11_BSSID_LIST = 0x0D010217;

namespace usb {

// What OID_GEN_SUPPORTED_LIST answers for the USB adapter: the PC Card list,
// then the machine name and the 802.11 identifiers, in their order.
std::span<const NDIS_OID> supported_oids();

// The 802.11 identifiers, each once.
bool is_802_11(NDIS_OID oid);

// The identifiers above by name, in the supported list's order, for tools
// that take names.
std::span<const core::OidName> oid_names();

}  // namespace usb
