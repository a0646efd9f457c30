/*
 * Declares the NDIS_OID codes as inline constexpr globals outside the core namespace, followed by
 * the core lookups over them. supported_oids gives the answer to OID_GEN_SUPPORTED_LIST. oid_names
 * holds the name table that oid_by_name and oid_name search. The general, Ethernet and power codes
 * are the NDIS-defined values the network stack sends, so they must keep these values. The private
 * codes come in families, one single code plus a GET and/or SET code. private_requests.cpp routes
 * every member of a family to the same helper, so a new code needs its case in both private
 * switches.
 */
#pragma once
// The object identifiers the drivers answer: the standard general, Ethernet
// and power identifiers the network stack asks for, and the private ones the
// configuration applet and the status tray send. Both drivers serve the same
// private set; where a request has two names (an old single code and a
// GET/SET pair) both codes reach the same work.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/ndis/ndis.h"

// ---- general
inline constexpr NDIS_OID OID_GEN_SUPPORTED_LIST = 0x00010101;
inline constexpr NDIS_OID OID_GEN_HARDWARE_STATUS = 0x00010102;
inline constexpr NDIS_OID OID_GEN_MEDIA_SUPPORTED = 0x00010103;
inline constexpr NDIS_OID OID_GEN_MEDIA_IN_USE = 0x00010104;
inline constexpr NDIS_OID OID_GEN_MAXIMUM_LOOKAHEAD = 0x00010105;
inline constexpr NDIS_OID OID_GEN_MAXIMUM_FRAME_SIZE = 0x00010106;
inline constexpr NDIS_OID OID_GEN_LINK_SPEED = 0x00010107;
inline constexpr NDIS_OID OID_GEN_TRANSMIT_BUFFER_SPACE = 0x00010108;
inline constexpr NDIS_OID OID_GEN_RECEIVE_BUFFER_SPACE = 0x00010109;
inline constexpr NDIS_OID OID_GEN_TRANSMIT_BLOCK_SIZE = 0x0001010A;
inline constexpr NDIS_OID OID_GEN_RECEIVE_BLOCK_SIZE = 0x0001010B;
inline constexpr NDIS_OID OID_GEN_VENDOR_ID = 0x0001010C;
inline constexpr NDIS_OID OID_GEN_VENDOR_DESCRIPTION = 0x0001010D;
inline constexpr NDIS_OID OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
inline constexpr NDIS_OID OID_GEN_CURRENT_LOOKAHEAD = 0x0001010F;
inline constexpr NDIS_OID OID_GEN_DRIVER_VERSION = 0x00010110;
inline constexpr NDIS_OID OID_GEN_MAXIMUM_TOTAL_SIZE = 0x00010111;
inline constexpr NDIS_OID OID_GEN_PROTOCOL_OPTIONS = 0x00010112;
inline constexpr NDIS_OID OID_GEN_MAC_OPTIONS = 0x00010113;
inline constexpr NDIS_OID OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr NDIS_OID OID_GEN_MAXIMUM_SEND_PACKETS = 0x00010115;
inline constexpr NDIS_OID OID_GEN_VENDOR_DRIVER_VERSION = 0x00010116;
inline constexpr NDIS_OID OID_GEN_SUPPORTED_GUIDS = 0x00010117;
inline constexpr NDIS_OID OID_GEN_MEDIA_CAPABILITIES = 0x00010201;
inline constexpr NDIS_OID OID_GEN_PHYSICAL_MEDIUM = 0x00010202;
// These 0x0002xxxx codes are the NDIS statistics counters, kept apart from the 0x0001xxxx
// operational characteristics above.
inline constexpr NDIS_OID OID_GEN_XMIT_OK = 0x00020101;
inline constexpr NDIS_OID OID_GEN_RCV_OK = 0x00020102;
inline constexpr NDIS_OID OID_GEN_XMIT_ERROR = 0x00020103;
inline constexpr NDIS_OID OID_GEN_RCV_ERROR = 0x00020104;
inline constexpr NDIS_OID OID_GEN_RCV_NO_BUFFER = 0x00020105;

// ---- Ethernet
inline constexpr NDIS_OID OID_802_3_PERMANENT_ADDRESS = 0x01010101;
inline constexpr NDIS_OID OID_802_3_CURRENT_ADDRESS = 0x01010102;
inline constexpr NDIS_OID OID_802_3_MULTICAST_LIST = 0x01010103;
inline constexpr NDIS_OID OID_802_3_MAXIMUM_LIST_SIZE = 0x01010104;
inline constexpr NDIS_OID OID_802_3_MAC_OPTIONS = 0x01010105;
inline constexpr NDIS_OID OID_802_3_RCV_ERROR_ALIGNMENT = 0x01020101;
inline constexpr NDIS_OID OID_802_3_XMIT_ONE_COLLISION = 0x01020102;
inline constexpr NDIS_OID OID_802_3_XMIT_MORE_COLLISIONS = 0x01020103;

// ---- power management
inline constexpr NDIS_OID OID_PNP_CAPABILITIES = 0xFD010100;
// The NDIS power management set and query pair, listed beside the capabilities query.
inline constexpr NDIS_OID OID_PNP_SET_POWER = 0xFD010101;
inline constexpr NDIS_OID OID_PNP_QUERY_POWER = 0xFD010102;

// ---- private requests of the client programs
inline constexpr NDIS_OID OID_PRIV_RECORD = 0xFF010181;
// Twins of OID_PRIV_RECORD: the single code reads a record on a query and writes one on a set,
// while each twin takes only its own direction.
inline constexpr NDIS_OID OID_PRIV_GET_RECORD = 0xFF030001;
inline constexpr NDIS_OID OID_PRIV_SET_RECORD = 0xFF030002;
inline constexpr NDIS_OID OID_PRIV_CONFIG_MEMORY = 0xFF010182;
inline constexpr NDIS_OID OID_PRIV_GET_CONFIG_MEMORY = 0xFF030003;
inline constexpr NDIS_OID OID_PRIV_SET_CONFIG_MEMORY = 0xFF030004;
inline constexpr NDIS_OID OID_PRIV_COMMAND = 0xFF010183;
// The two aux-port codes are handled only on the set side and carry no data.
inline constexpr NDIS_OID OID_PRIV_AUX_PORT_ENABLE = 0xFF010184;
inline constexpr NDIS_OID OID_PRIV_AUX_PORT_DISABLE = 0xFF010185;
inline constexpr NDIS_OID OID_PRIV_AUX_MEMORY = 0xFF010186;
inline constexpr NDIS_OID OID_PRIV_GET_AUX_MEMORY = 0xFF030005;
inline constexpr NDIS_OID OID_PRIV_SET_AUX_MEMORY = 0xFF030006;
// Both quiesce codes only set the adapter's quiesced flag.
inline constexpr NDIS_OID OID_PRIV_QUIESCE = 0xFF010187;
inline constexpr NDIS_OID OID_PRIV_QUIESCE2 = 0xFF010188;
inline constexpr NDIS_OID OID_PRIV_INTERFACE_VERSION = 0xFF010189;
// Neither private switch has a case for this code, so both return nothing for it.
inline constexpr NDIS_OID OID_PRIV_RESERVED_18A = 0xFF01018A;
// The download codes have no GET or SET twins and are served on the set side only.
inline constexpr NDIS_OID OID_PRIV_DOWNLOAD_VOLATILE = 0xFF01018B;
inline constexpr NDIS_OID OID_PRIV_DOWNLOAD_NONVOLATILE = 0xFF01018C;
inline constexpr NDIS_OID OID_PRIV_NETWORK_TYPE = 0xFF010194;
inline constexpr NDIS_OID OID_PRIV_GET_NETWORK_TYPE = 0xFF030009;
inline constexpr NDIS_OID OID_PRIV_SET_NETWORK_TYPE = 0xFF03000A;
inline constexpr NDIS_OID OID_PRIV_CURRENT_BSSID = 0xFF010195;
// Query-only in the private switches, as are the BSSID read, echo and the statistics codes below.
inline constexpr NDIS_OID OID_PRIV_LINK_STATE = 0xFF010199;
inline constexpr NDIS_OID OID_PRIV_ECHO = 0xFF020101;
// The query answers a buffer of four or more bytes with too-short and a smaller one with zero
// bytes.
inline constexpr NDIS_OID OID_PRIV_RESERVED_102 = 0xFF020102;
inline constexpr NDIS_OID OID_PRIV_STATISTICS = 0xFF02018D;
inline constexpr NDIS_OID OID_PRIV_GET_STATISTICS = 0xFF030018;
inline constexpr NDIS_OID OID_PRIV_REGISTER_DUMP = 0xFF02018E;
inline constexpr NDIS_OID OID_PRIV_MIB = 0xFF020191;
inline constexpr NDIS_OID OID_PRIV_GET_MIB = 0xFF030007;
inline constexpr NDIS_OID OID_PRIV_SET_MIB = 0xFF030008;
inline constexpr NDIS_OID OID_PRIV_FIRMWARE_VERSION = 0xFF020196;
inline constexpr NDIS_OID OID_PRIV_FIRMWARE_IDENTITY = 0xFF020197;
// Set-only: it resets the adapter and takes no data.
inline constexpr NDIS_OID OID_PRIV_RESET = 0xFF020198;
inline constexpr NDIS_OID OID_PRIV_ENCAPSULATION = 0xFF02019B;
inline constexpr NDIS_OID OID_PRIV_GET_ENCAPSULATION = 0xFF03000B;
inline constexpr NDIS_OID OID_PRIV_SET_ENCAPSULATION = 0xFF03000C;
inline constexpr NDIS_OID OID_PRIV_WEP = 0xFF02019C;
inline constexpr NDIS_OID OID_PRIV_GET_WEP = 0xFF03000D;
inline constexpr NDIS_OID OID_PRIV_SET_WEP = 0xFF03000E;
inline constexpr NDIS_OID OID_PRIV_TX_RATE = 0xFF02019D;
inline constexpr NDIS_OID OID_PRIV_GET_TX_RATE = 0xFF03000F;
inline constexpr NDIS_OID OID_PRIV_SET_TX_RATE = 0xFF030010;
// Both answers are on a 0 to 15 scale and exist only on an infrastructure link.
inline constexpr NDIS_OID OID_PRIV_LINK_QUALITY = 0xFF02019E;
inline constexpr NDIS_OID OID_PRIV_SIGNAL_LEVEL = 0xFF02019F;
inline constexpr NDIS_OID OID_PRIV_DRIVER_DATE = 0xFF030000;
inline constexpr NDIS_OID OID_PRIV_CHANNEL_LIST = 0xFF030011;
// A GET/SET pair with no older single code; only the SET reaches the set side.
inline constexpr NDIS_OID OID_PRIV_GET_RADIO = 0xFF030020;
inline constexpr NDIS_OID OID_PRIV_SET_RADIO = 0xFF030021;
inline constexpr NDIS_OID OID_PRIV_ADAPTER_SERIAL = 0xFF030022;

namespace core {

// What OID_GEN_SUPPORTED_LIST answers, in its order.
std::span<const NDIS_OID> supported_oids();

// Every identifier above by its name, for tools that take names.
struct OidName {
  // oid_by_name compares this name with letter case ignored.
  std::string_view name;
  NDIS_OID oid;
};
// oid_name returns the first matching entry, so the entry order decides which name shows for a
// code listed under several names.
std::span<const OidName> oid_names();
// The identifier of a name (letter case ignored), or nothing.
std::optional<NDIS_OID> oid_by_name(std::string_view name);
// The first name of an identifier, or an empty view.
std::string_view oid_name(NDIS_OID oid);

}  // namespace core
