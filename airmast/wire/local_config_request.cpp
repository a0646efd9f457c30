/*
 * Converts the 116-byte local configuration request between wire bytes and LocalConfigRequest,
 * with one offset table serving both directions. parse checks every condition before it fills any
 * field, and it hands the 42-byte password field to PasswordField::parse. emit writes each field
 * at the same offsets into a zeroed array.
 */
#include "airmast/wire/local_config_request.h"

#include <algorithm>

#include "airmast/wire/session_requests.h"
#include "airmast/wire/wire.h"

namespace airmast {

namespace {
// Offsets in bytes: the password field spans 8 to 49 and the MAC 50 to 55. The 40-byte SSID area
// runs from 72 to 111, and the channel word fills 112 to 115, the last four bytes of kSize.
constexpr std::size_t kOwnAddress = 0;
constexpr std::size_t kMagic = 4;
constexpr std::size_t kPassword = 8;
constexpr std::size_t kMac = 50;
constexpr std::size_t kNewAddress = 58;
constexpr std::size_t kNewMask = 62;
constexpr std::size_t kNewGateway = 66;
constexpr std::size_t kSsidLength = 70;
constexpr std::size_t kSsid = 72;
constexpr std::size_t kChannel = 112;
}  // namespace

std::optional<LocalConfigRequest> LocalConfigRequest::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  // Reading bytes 4 to 7 stays in range only because the size check comes first.
  if (!std::equal(kSearchMagic.begin(), kSearchMagic.end(), bytes.begin() + kMagic)) return std::nullopt;
  auto password = PasswordField::parse(bytes.subspan(kPassword, kPasswordFieldSize));
  if (!password) return std::nullopt;
  const std::uint16_t ssid_length = get_be16(bytes, kSsidLength);
  // A length of exactly 40 is accepted; 41 rejects the whole frame.
  if (ssid_length > kSsidWidth) return std::nullopt;
  LocalConfigRequest out;
  out.own_address = get_bytes<4>(bytes, kOwnAddress);
  out.password = std::move(*password);
  out.mac = get_bytes<6>(bytes, kMac);
  out.new_address = get_bytes<4>(bytes, kNewAddress);
  out.new_subnet_mask = get_bytes<4>(bytes, kNewMask);
  out.new_gateway = get_bytes<4>(bytes, kNewGateway);
  out.ssid = get_text(bytes, kSsid, kSsidWidth, ssid_length);
  out.channel = get_be32(bytes, kChannel);
  return out;
}

std::array<std::uint8_t, LocalConfigRequest::kSize> LocalConfigRequest::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, kOwnAddress, own_address);
  put_bytes(out, kMagic, kSearchMagic);
  password.emit(std::span<std::uint8_t>(out).subspan(kPassword, kPasswordFieldSize));
  put_bytes(out, kMac, mac);
  put_bytes(out, kNewAddress, new_address);
  put_bytes(out, kNewMask, new_subnet_mask);
  put_bytes(out, kNewGateway, new_gateway);
  // The length field is capped at the area width, so a 50-character SSID is announced as 40.
  put_be16(out, kSsidLength, static_cast<std::uint16_t>(std::min(ssid.size(), kSsidWidth)));
  put_text(out, kSsid, kSsidWidth, ssid);
  put_be32(out, kChannel, channel);
  return out;
}

}  // namespace airmast
