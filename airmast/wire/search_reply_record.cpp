/*
 * Converts the 72-byte search reply record. parse copies every field as it stands, with no range
 * checks, and leaves judging it to is_valid. The SSID is kept as its raw 40 bytes plus a length,
 * which ssid() and set_ssid translate.
 */
#include "airmast/wire/search_reply_record.h"

#include <algorithm>

#include "airmast/wire/wire.h"

namespace airmast {

namespace {
// The SSID area covers 14 to 53 and the MAC 60 to 65. Bytes 54, 55 and 66 to 71 are neither read
// nor written, so emit leaves them zero.
constexpr std::size_t kAddress = 0;
constexpr std::size_t kMask = 4;
constexpr std::size_t kGateway = 8;
constexpr std::size_t kSsidLength = 12;
constexpr std::size_t kSsid = 14;
constexpr std::size_t kChannel = 56;
constexpr std::size_t kMac = 60;
}  // namespace

std::optional<SearchReplyRecord> SearchReplyRecord::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  SearchReplyRecord out;
  out.address = get_bytes<4>(bytes, kAddress);
  out.subnet_mask = get_bytes<4>(bytes, kMask);
  out.gateway = get_bytes<4>(bytes, kGateway);
  out.ssid_length = get_be16(bytes, kSsidLength);
  out.ssid_text = get_bytes<kSsidWidth>(bytes, kSsid);
  out.channel = get_be32(bytes, kChannel);
  out.mac = get_bytes<6>(bytes, kMac);
  return out;
}

std::array<std::uint8_t, SearchReplyRecord::kSize> SearchReplyRecord::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, kAddress, address);
  put_bytes(out, kMask, subnet_mask);
  put_bytes(out, kGateway, gateway);
  put_be16(out, kSsidLength, ssid_length);
  put_bytes(out, kSsid, ssid_text);
  put_be32(out, kChannel, channel);
  put_bytes(out, kMac, mac);
  return out;
}

bool SearchReplyRecord::is_valid() const {
  return ssid_length >= 1 && ssid_length < kSsidWidth && channel >= 1 && channel <= 14;
}

std::string SearchReplyRecord::ssid() const {
  // The length is clamped because it arrives raw: a received 45 yields just the 40 area bytes.
  const std::size_t n = std::min<std::size_t>(ssid_length, kSsidWidth);
  return std::string(ssid_text.begin(), ssid_text.begin() + static_cast<std::ptrdiff_t>(n));
}

void SearchReplyRecord::set_ssid(std::string_view text) {
  put_text(ssid_text, 0, kSsidWidth, text);
  // A 40-character text stores length 40, which is_valid then refuses.
  ssid_length = static_cast<std::uint16_t>(std::min(text.size(), kSsidWidth));
}

}  // namespace airmast
