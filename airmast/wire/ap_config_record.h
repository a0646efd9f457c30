#pragma once
// The access point's whole configuration: one packed record of 1052 bytes,
// numbers in network order, several 4-byte fields at odd offsets. The layout
// is named here once; everything else (the pages, the emulated devices, the
// shell) works on the plain parsed form.
//
// Parsing checks only the record's length: a field's value is kept as it
// came, so that the pages can say which value they refuse. A text is kept
// as the bytes its length field names, never more than its area holds; the
// length field itself is kept raw beside it. Emitting writes every field and
// leaves every byte the form does not name at zero.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "airmast/wire/address_text.h"

namespace airmast {

inline constexpr std::size_t kApConfigRecordSize = 1052;

namespace ap_layout {
// Offset, then the width of every area that is not a plain number.
inline constexpr std::size_t kManagerAddress = 0x000;
inline constexpr std::size_t kSsidLength = 0x004;      // u16
inline constexpr std::size_t kSsid = 0x006;
inline constexpr std::size_t kSsidArea = 40;
inline constexpr std::size_t kDefaultChannel = 0x030;  // u32, 1..13
inline constexpr std::size_t kApType = 0x034;          // u32, 1..3
inline constexpr std::size_t kSmsServer = 0x038;
inline constexpr std::size_t kHardwareVersion = 0x03C;  // u8
inline constexpr std::size_t kSsidOption = 0x03D;       // u8
inline constexpr std::size_t kIpAddress = 0x03E;
inline constexpr std::size_t kSubnetMask = 0x042;
inline constexpr std::size_t kGateway = 0x046;
inline constexpr std::size_t kMac = 0x04A;
inline constexpr std::size_t kPrivacyInvoked = 0x050;  // u16, 0..2
inline constexpr std::size_t kWepDefaultKey = 0x052;   // u16, 1..4
inline constexpr std::size_t kPorM = 0x056;            // u16, 1..2
inline constexpr std::size_t kPassphraseLength = 0x058;
inline constexpr std::size_t kPassphrase = 0x05A;
inline constexpr std::size_t kPassphraseArea = 40;
inline constexpr std::size_t kKey1Length = 0x082;  // four times u16 + 40 bytes
inline constexpr std::size_t kKeyStride = 42;
inline constexpr std::size_t kKeyArea = 40;
inline constexpr std::size_t kFirmwareDate = 0x13E;
inline constexpr std::size_t kFirmwareDateArea = 16;
inline constexpr std::size_t kFirmwareVersion = 0x14E;  // u16, major.minor
inline constexpr std::size_t kFirmwareNameLength = 0x150;
inline constexpr std::size_t kFirmwareName = 0x152;
inline constexpr std::size_t kFirmwareNameArea = 22;
inline constexpr std::size_t kDhcpServerUse = 0x168;  // u32, 0..1
inline constexpr std::size_t kDhcpBegin = 0x16C;
inline constexpr std::size_t kDhcpEnd = 0x170;
inline constexpr std::size_t kDnsServer = 0x174;
inline constexpr std::size_t kLeaseDuration = 0x1A4;  // u32 seconds
inline constexpr std::size_t kRadioOptions = 0x1A8;   // thirteen NUL-terminated texts
inline constexpr std::size_t kOptionArea = 8;
inline constexpr std::size_t kOptionCount = 13;
inline constexpr std::size_t kAllowedRangeCount = 0x210;  // u32, 0..3
inline constexpr std::size_t kAllowedRangeLow = 0x214;
inline constexpr std::size_t kAllowedRangeHigh = 0x22C;
inline constexpr std::size_t kAllowedCount = 0x244;  // u32, 0..20
inline constexpr std::size_t kAllowed = 0x248;
inline constexpr std::size_t kDeniedRangeCount = 0x2E8;
inline constexpr std::size_t kDeniedRangeLow = 0x2EC;
inline constexpr std::size_t kDeniedRangeHigh = 0x304;
inline constexpr std::size_t kDeniedCount = 0x31C;
inline constexpr std::size_t kDenied = 0x320;
inline constexpr std::size_t kMacSlot = 8;  // 6 bytes of address, 2 of padding
inline constexpr std::size_t kRangeSlots = 3;
inline constexpr std::size_t kAddressSlots = 20;
inline constexpr std::size_t kDescriptionLength = 0x3C0;
inline constexpr std::size_t kDescription = 0x3C2;
inline constexpr std::size_t kDescriptionArea = 32;
inline constexpr std::size_t kSmsServerUse = 0x3E2;     // u8
inline constexpr std::size_t kRadiusServerUse = 0x3E3;  // u8
inline constexpr std::size_t kSecretLength = 0x3E4;     // u8, 0..11
inline constexpr std::size_t kSecret = 0x3E5;
inline constexpr std::size_t kSecretArea = 11;
inline constexpr std::size_t kRadiusServer = 0x3F1;
inline constexpr std::size_t kAccountingServer = 0x3F5;
inline constexpr std::size_t kTxPeriod = 0x3FE;           // u8
inline constexpr std::size_t kReauthMax = 0x3FF;          // u8
inline constexpr std::size_t kQuietPeriod = 0x400;        // u8
inline constexpr std::size_t kReauthEnabled = 0x401;      // u8, 0..1
inline constexpr std::size_t kReauthPeriod = 0x402;       // u16
inline constexpr std::size_t kMaxReq = 0x404;             // u8
inline constexpr std::size_t kSupplicantTimeout = 0x405;  // u8
inline constexpr std::size_t kServerTimeout = 0x406;      // u8
inline constexpr std::size_t kIdleTimeout = 0x408;        // u32
inline constexpr std::size_t kPassIp1 = 0x40C;            // three addresses
inline constexpr std::size_t kPowerControl = 0x418;       // u8, 0..6
}  // namespace ap_layout

// A text with the length field that travels beside it. `text` holds the
// bytes the length names, cut to the area; `length` is the field as it came
// (or as it will go), which may name more than the area holds.
struct LengthText {
  std::uint16_t length = 0;
  std::string text;
  friend bool operator==(const LengthText&, const LengthText&) = default;
  static LengthText of(std::string_view text);
};

struct MacFilterGroup {
  std::uint32_t range_count = 0;
  std::array<MacBytes, ap_layout::kRangeSlots> range_low{};
  std::array<MacBytes, ap_layout::kRangeSlots> range_high{};
  std::uint32_t address_count = 0;
  std::array<MacBytes, ap_layout::kAddressSlots> addresses{};
  friend bool operator==(const MacFilterGroup&, const MacFilterGroup&) = default;
};

// The radio options group, in record order.
inline constexpr std::array<const char*, ap_layout::kOptionCount> kRadioOptionNames = {
    "Beacon Period", "DTIM Period", "CFP Pollable", "CFP Poll REQ", "CFP Period",
    "CFP Max Duration", "Probe Delay", "Basic Rate 1", "Basic Rate 2", "Operational Rate 1",
    "Operational Rate 2", "Operational Rate 3", "Operational Rate 4"};

struct ApConfigRecord {
  // General
  Ipv4Bytes manager_address{};
  LengthText ssid;
  std::uint32_t default_channel = 0;
  std::uint32_t ap_type = 0;
  std::uint8_t hardware_version = 0;
  std::uint8_t ssid_option = 0;
  Ipv4Bytes ip_address{};
  Ipv4Bytes subnet_mask{};
  Ipv4Bytes gateway{};
  MacBytes mac{};
  LengthText description;
  // WEP
  std::uint16_t privacy_invoked = 0;
  std::uint16_t wep_default_key = 0;
  std::uint16_t porm = 0;
  LengthText passphrase;
  std::array<LengthText, 4> keys;
  // Firmware (reported by the device)
  std::string firmware_date;  // up to its NUL, never past its area
  std::uint16_t firmware_version = 0;
  LengthText firmware_name;
  // DHCP
  std::uint32_t dhcp_server_use = 0;
  Ipv4Bytes dhcp_begin{};
  Ipv4Bytes dhcp_end{};
  Ipv4Bytes dns_server{};
  std::uint32_t lease_duration = 0;
  // SMS and RADIUS
  std::uint8_t sms_server_use = 0;
  Ipv4Bytes sms_server{};
  std::uint8_t radius_server_use = 0;
  std::uint8_t secret_length = 0;
  std::string secret;  // cut to its area
  Ipv4Bytes radius_server{};
  Ipv4Bytes accounting_server{};
  std::uint8_t tx_period = 0;
  std::uint8_t reauth_max = 0;
  std::uint8_t quiet_period = 0;
  std::uint8_t reauth_enabled = 0;
  std::uint16_t reauth_period = 0;
  std::uint8_t max_req = 0;
  std::uint8_t supplicant_timeout = 0;
  std::uint8_t server_timeout = 0;
  std::uint32_t idle_timeout = 0;
  std::array<Ipv4Bytes, 3> pass_ip{};
  // Radio options
  std::array<std::string, ap_layout::kOptionCount> options;  // up to the NUL, at most 8 bytes
  std::uint8_t power_control = 0;
  // MAC address filters
  MacFilterGroup allowed;
  MacFilterGroup denied;

  friend bool operator==(const ApConfigRecord&, const ApConfigRecord&) = default;

  // Only a record of exactly 1052 bytes is one.
  static std::optional<ApConfigRecord> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kApConfigRecordSize> emit() const;

  // The first value outside what a device accepts, as "field: value", or
  // empty when every field is within its range and every text within its
  // area.
  std::string range_fault() const;
};

}  // namespace airmast
