/*
 * Converts between the packed 1052-byte access point record and ApConfigRecord, and checks the
 * parsed values. parse reads each field at its fixed ap_layout offset and keeps it raw; emit
 * writes the same fields back into a zero-filled array; range_fault then judges the values a page
 * would send. Local helpers handle the repeated shapes: a big-endian length beside its text area,
 * a text ended by a zero byte, and a MAC filter group of range and address slots spaced kMacSlot
 * bytes apart. Every offset is fixed, so parse relies on the exact-size check before it reads
 * anything.
 */
#include "airmast/wire/ap_config_record.h"

#include <algorithm>

#include "airmast/wire/wire.h"

namespace airmast {

namespace L = ap_layout;

namespace {

using Bytes = std::span<const std::uint8_t>;
using Out = std::span<std::uint8_t>;

// The 16-bit length is read first and passed, with the area width, to get_text, so the raw length
// field and the text taken from the area are kept side by side.
LengthText get_length_text(Bytes b, std::size_t length_at, std::size_t text_at, std::size_t area) {
  LengthText t;
  t.length = get_be16(b, length_at);
  t.text = get_text(b, text_at, area, t.length);
  return t;
}

// The stored length is written as it stands, not recomputed from the text's size, so a length that
// names more than the area holds is written back unchanged.
void put_length_text(Out b, std::size_t length_at, std::size_t text_at, std::size_t area, const LengthText& t) {
  put_be16(b, length_at, t.length);
  put_text(b, text_at, area, t.text);
}

// A text that ends at its NUL, or at the end of its area when there is none.
std::string get_terminated(Bytes b, std::size_t at, std::size_t area) {
  // The search covers only `area` bytes from `at`, so a text with no zero byte comes back as the
  // whole area; with area 16 and bytes "1.2" followed by a zero byte, the result is "1.2".
  const auto first = b.begin() + static_cast<std::ptrdiff_t>(at);
  return std::string(first, std::find(first, first + static_cast<std::ptrdiff_t>(area), std::uint8_t{0}));
}

// Fixed-width read of N bytes at `at`, used for the 4-byte addresses and 6-byte MACs.
template <std::size_t N>
std::array<std::uint8_t, N> get(Bytes b, std::size_t at) {
  return get_bytes<N>(b, at);
}

// Every slot is read whatever the counts say, and the counts are kept raw for range_fault to
// judge. Slot i starts at base + 8 * i, so its 2 padding bytes are skipped; the third allowed low
// address is at 0x214 + 16 = 0x224, which ends just before the high addresses at 0x22C.
MacFilterGroup get_filter(Bytes b, std::size_t range_count, std::size_t low, std::size_t high, std::size_t count,
                          std::size_t addresses) {
  MacFilterGroup g;
  g.range_count = get_be32(b, range_count);
  for (std::size_t i = 0; i < L::kRangeSlots; ++i) {
    g.range_low[i] = get<6>(b, low + i * L::kMacSlot);
    g.range_high[i] = get<6>(b, high + i * L::kMacSlot);
  }
  g.address_count = get_be32(b, count);
  for (std::size_t i = 0; i < L::kAddressSlots; ++i) g.addresses[i] = get<6>(b, addresses + i * L::kMacSlot);
  return g;
}

// Writes all 3 range slots and all 20 address slots even when the counts are smaller; the 2
// padding bytes of each slot keep the zeros emit starts with.
void put_filter(Out b, const MacFilterGroup& g, std::size_t range_count, std::size_t low, std::size_t high,
                std::size_t count, std::size_t addresses) {
  put_be32(b, range_count, g.range_count);
  for (std::size_t i = 0; i < L::kRangeSlots; ++i) {
    put_bytes(b, low + i * L::kMacSlot, g.range_low[i]);
    put_bytes(b, high + i * L::kMacSlot, g.range_high[i]);
  }
  put_be32(b, count, g.address_count);
  for (std::size_t i = 0; i < L::kAddressSlots; ++i) put_bytes(b, addresses + i * L::kMacSlot, g.addresses[i]);
}

}  // namespace

// The length is the text's size clamped to 0xFFFF, while the text itself is kept whole; a
// 70000-byte text gets length 65535.
LengthText LengthText::of(std::string_view text) {
  return LengthText{static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)), std::string(text)};
}

std::optional<ApConfigRecord> ApConfigRecord::parse(Bytes b) {
  // Any other size, shorter or longer, is no record; accepting only exactly 1052 bytes is what
  // keeps every fixed offset below inside the span.
  if (b.size() != kApConfigRecordSize) return std::nullopt;
  ApConfigRecord r;
  r.manager_address = get<4>(b, L::kManagerAddress);
  r.ssid = get_length_text(b, L::kSsidLength, L::kSsid, L::kSsidArea);
  r.default_channel = get_be32(b, L::kDefaultChannel);
  r.ap_type = get_be32(b, L::kApType);
  r.sms_server = get<4>(b, L::kSmsServer);
  // One-byte fields are taken directly, with no byte order involved.
  r.hardware_version = b[L::kHardwareVersion];
  r.ssid_option = b[L::kSsidOption];
  r.ip_address = get<4>(b, L::kIpAddress);
  r.subnet_mask = get<4>(b, L::kSubnetMask);
  r.gateway = get<4>(b, L::kGateway);
  r.mac = get<6>(b, L::kMac);
  r.privacy_invoked = get_be16(b, L::kPrivacyInvoked);
  r.wep_default_key = get_be16(b, L::kWepDefaultKey);
  r.porm = get_be16(b, L::kPorM);
  r.passphrase = get_length_text(b, L::kPassphraseLength, L::kPassphrase, L::kPassphraseArea);
  // Each of the 4 keys is a 16-bit length followed by a 40-byte area, 42 bytes apart; key 3 (k =
  // 2) has its length at 0x082 + 84 = 0x0D6 and its text at 0x0D8.
  for (std::size_t k = 0; k < r.keys.size(); ++k) {
    const std::size_t at = L::kKey1Length + k * L::kKeyStride;
    r.keys[k] = get_length_text(b, at, at + 2, L::kKeyArea);
  }
  // The firmware date has no length field; it ends at the first zero byte or after 16 bytes.
  r.firmware_date = get_terminated(b, L::kFirmwareDate, L::kFirmwareDateArea);
  r.firmware_version = get_be16(b, L::kFirmwareVersion);
  r.firmware_name = get_length_text(b, L::kFirmwareNameLength, L::kFirmwareName, L::kFirmwareNameArea);
  r.dhcp_server_use = get_be32(b, L::kDhcpServerUse);
  r.dhcp_begin = get<4>(b, L::kDhcpBegin);
  r.dhcp_end = get<4>(b, L::kDhcpEnd);
  r.dns_server = get<4>(b, L::kDnsServer);
  r.lease_duration = get_be32(b, L::kLeaseDuration);
  // Option i starts at 0x1A8 + 8 * i, so the thirteenth is at 0x208, just before the allowed range
  // count at 0x210; an option with no zero byte in its 8 bytes is read as 8 bytes, which
  // range_fault then reports.
  for (std::size_t i = 0; i < L::kOptionCount; ++i) {
    r.options[i] = get_terminated(b, L::kRadioOptions + i * L::kOptionArea, L::kOptionArea);
  }
  r.allowed = get_filter(b, L::kAllowedRangeCount, L::kAllowedRangeLow, L::kAllowedRangeHigh, L::kAllowedCount,
                         L::kAllowed);
  r.denied = get_filter(b, L::kDeniedRangeCount, L::kDeniedRangeLow, L::kDeniedRangeHigh, L::kDeniedCount,
                        L::kDenied);
  r.description = get_length_text(b, L::kDescriptionLength, L::kDescription, L::kDescriptionArea);
  r.sms_server_use = b[L::kSmsServerUse];
  r.radius_server_use = b[L::kRadiusServerUse];
  // The secret's length is a single byte, handed to get_text with the 11-byte area.
  r.secret_length = b[L::kSecretLength];
  r.secret = get_text(b, L::kSecret, L::kSecretArea, r.secret_length);
  r.radius_server = get<4>(b, L::kRadiusServer);
  r.accounting_server = get<4>(b, L::kAccountingServer);
  r.tx_period = b[L::kTxPeriod];
  r.reauth_max = b[L::kReauthMax];
  r.quiet_period = b[L::kQuietPeriod];
  r.reauth_enabled = b[L::kReauthEnabled];
  r.reauth_period = get_be16(b, L::kReauthPeriod);
  r.max_req = b[L::kMaxReq];
  r.supplicant_timeout = b[L::kSupplicantTimeout];
  r.server_timeout = b[L::kServerTimeout];
  r.idle_timeout = get_be32(b, L::kIdleTimeout);
  // The three pass addresses sit back to back at 0x40C, 0x410 and 0x414.
  for (std::size_t i = 0; i < r.pass_ip.size(); ++i) r.pass_ip[i] = get<4>(b, L::kPassIp1 + 4 * i);
  r.power_control = b[L::kPowerControl];
  return r;
}

std::array<std::uint8_t, kApConfigRecordSize> ApConfigRecord::emit() const {
  // Zero-initialised, so padding and every byte no field names go out as zero.
  std::array<std::uint8_t, kApConfigRecordSize> out{};
  Out b(out);
  put_bytes(b, L::kManagerAddress, manager_address);
  put_length_text(b, L::kSsidLength, L::kSsid, L::kSsidArea, ssid);
  put_be32(b, L::kDefaultChannel, default_channel);
  put_be32(b, L::kApType, ap_type);
  put_bytes(b, L::kSmsServer, sms_server);
  b[L::kHardwareVersion] = hardware_version;
  b[L::kSsidOption] = ssid_option;
  put_bytes(b, L::kIpAddress, ip_address);
  put_bytes(b, L::kSubnetMask, subnet_mask);
  put_bytes(b, L::kGateway, gateway);
  put_bytes(b, L::kMac, mac);
  put_be16(b, L::kPrivacyInvoked, privacy_invoked);
  put_be16(b, L::kWepDefaultKey, wep_default_key);
  put_be16(b, L::kPorM, porm);
  put_length_text(b, L::kPassphraseLength, L::kPassphrase, L::kPassphraseArea, passphrase);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::size_t at = L::kKey1Length + k * L::kKeyStride;
    put_length_text(b, at, at + 2, L::kKeyArea, keys[k]);
  }
  // Written without a length field; parse reads it back only up to the first zero byte within its
  // 16 bytes.
  put_text(b, L::kFirmwareDate, L::kFirmwareDateArea, firmware_date);
  put_be16(b, L::kFirmwareVersion, firmware_version);
  put_length_text(b, L::kFirmwareNameLength, L::kFirmwareName, L::kFirmwareNameArea, firmware_name);
  put_be32(b, L::kDhcpServerUse, dhcp_server_use);
  put_bytes(b, L::kDhcpBegin, dhcp_begin);
  put_bytes(b, L::kDhcpEnd, dhcp_end);
  put_bytes(b, L::kDnsServer, dns_server);
  put_be32(b, L::kLeaseDuration, lease_duration);
  for (std::size_t i = 0; i < L::kOptionCount; ++i) {
    put_text(b, L::kRadioOptions + i * L::kOptionArea, L::kOptionArea, options[i]);
  }
  put_filter(b, allowed, L::kAllowedRangeCount, L::kAllowedRangeLow, L::kAllowedRangeHigh, L::kAllowedCount,
             L::kAllowed);
  put_filter(b, denied, L::kDeniedRangeCount, L::kDeniedRangeLow, L::kDeniedRangeHigh, L::kDeniedCount,
             L::kDenied);
  put_length_text(b, L::kDescriptionLength, L::kDescription, L::kDescriptionArea, description);
  b[L::kSmsServerUse] = sms_server_use;
  b[L::kRadiusServerUse] = radius_server_use;
  // The stored secret_length goes out as it is, independent of the size of `secret`.
  b[L::kSecretLength] = secret_length;
  put_text(b, L::kSecret, L::kSecretArea, secret);
  put_bytes(b, L::kRadiusServer, radius_server);
  put_bytes(b, L::kAccountingServer, accounting_server);
  b[L::kTxPeriod] = tx_period;
  b[L::kReauthMax] = reauth_max;
  b[L::kQuietPeriod] = quiet_period;
  b[L::kReauthEnabled] = reauth_enabled;
  put_be16(b, L::kReauthPeriod, reauth_period);
  b[L::kMaxReq] = max_req;
  b[L::kSupplicantTimeout] = supplicant_timeout;
  b[L::kServerTimeout] = server_timeout;
  put_be32(b, L::kIdleTimeout, idle_timeout);
  for (std::size_t i = 0; i < pass_ip.size(); ++i) put_bytes(b, L::kPassIp1 + 4 * i, pass_ip[i]);
  b[L::kPowerControl] = power_control;
  return out;
}

namespace {

// fault("AP type", 7) gives "AP type: 7".
std::string fault(std::string_view field, std::uint64_t value) {
  return std::string(field) + ": " + std::to_string(value);
}

}  // namespace

std::string ApConfigRecord::range_fault() const {
  // Bounds are inclusive. The checks run in a fixed order and the first failure is returned, so a
  // record with two bad values reports only the earlier one.
  const auto outside = [](std::uint64_t v, std::uint64_t low, std::uint64_t high) { return v < low || v > high; };
  if (outside(ap_type, 1, 3)) return fault("AP type", ap_type);
  if (outside(default_channel, 1, 13)) return fault("Default Channel", default_channel);
  // The limit is 32 even though the SSID area is 40 bytes.
  if (ssid.length > 32) return fault("SSID length", ssid.length);
  if (description.length > L::kDescriptionArea) return fault("Description length", description.length);
  if (ssid_option > 1) return fault("SSID option", ssid_option);
  if (privacy_invoked > 2) return fault("PrivacyInvoked", privacy_invoked);
  // The WEP fields are judged only when privacy is on. With PorM 1 only the passphrase length
  // counts; with PorM 2, privacy 1 needs all four keys at length 14 and privacy 2 needs only key 1
  // at length 38, so privacy 2 with a key 1 length of 26 gives "Key 1 length: 26".
  if (privacy_invoked != 0) {
    if (outside(porm, 1, 2)) return fault("PorM", porm);
    if (porm == 1 && outside(passphrase.length, 1, 39)) return fault("Passphrase length", passphrase.length);
    if (porm == 2) {
      const std::uint16_t want = privacy_invoked == 1 ? 14 : 38;
      const std::size_t used = privacy_invoked == 1 ? 4 : 1;
      for (std::size_t k = 0; k < used; ++k) {
        if (keys[k].length != want) return fault("Key " + std::to_string(k + 1) + " length", keys[k].length);
      }
    }
    // The default key index matters only for privacy 1, where it must name one of the four keys.
    if (privacy_invoked == 1 && outside(wep_default_key, 1, 4)) return fault("WEP default key", wep_default_key);
  }
  if (firmware_name.length > L::kFirmwareNameArea) return fault("Firmware file name length", firmware_name.length);
  if (dhcp_server_use > 1) return fault("DHCP Server Use", dhcp_server_use);
  if (sms_server_use > 1) return fault("SMS Server Use", sms_server_use);
  if (radius_server_use > 1) return fault("RADIUS Server Use", radius_server_use);
  if (reauth_enabled > 1) return fault("ReAuthEnabled", reauth_enabled);
  if (secret_length > L::kSecretArea) return fault("Shared secret length", secret_length);
  if (power_control > 6) return fault("Power Control", power_control);
  for (std::size_t i = 0; i < L::kOptionCount; ++i) {
    // A size of 8 or more leaves no room for the zero byte inside the 8-byte area; an option that
    // parse read as a full 8 bytes lands here under its name from kRadioOptionNames.
    if (options[i].size() >= L::kOptionArea) return std::string(kRadioOptionNames[i]) + ": no NUL in its area";
  }
  // The counts are compared with the slot totals, 3 ranges and 20 addresses, since parse kept them
  // raw.
  if (allowed.range_count > L::kRangeSlots) return fault("Allowed range count", allowed.range_count);
  if (allowed.address_count > L::kAddressSlots) return fault("Allowed address count", allowed.address_count);
  if (denied.range_count > L::kRangeSlots) return fault("Denied range count", denied.range_count);
  if (denied.address_count > L::kAddressSlots) return fault("Denied address count", denied.address_count);
  // An empty string means no field was out of range.
  return {};
}

}  // namespace airmast
