/*
 * Converts IPv4 and MAC addresses between text and byte arrays. One shared parser reads decimal
 * fields separated by dots or hex fields separated by colons, keeping the low byte of each.
 * Printing uses fixed formats: plain decimal for IPv4, two upper-case hex digits per MAC byte.
 * search_target derives the broadcast address of the local subnet from the program's own address.
 */
#include "airmast/wire/address_text.h"

#include <cstdio>
#include <cstdlib>

namespace airmast {

namespace {

// Reads `count` numbers of `base` from `text` with the skip-one-separator rule.
template <std::size_t N>
bool text_to_bytes(std::string_view text, std::size_t max_length, int base, char separator,
                   std::span<std::uint8_t, N> destination) {
  // Empty text or text longer than the format's maximum is refused before any parsing, and the
  // destination is left unchanged.
  if (text.empty() || text.size() > max_length) return false;
  // A terminated copy for strtoul; its size is the text's, so nothing is cut.
  const std::string copy(text);
  const char* at = copy.c_str();
  std::array<std::uint8_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    char* end = nullptr;
    // Only the low eight bits of each number are kept, so "300" becomes 44. The read position
    // moves past a separator only when it directly follows the number, and the destination is
    // written only after every field has been read.
    values[i] = static_cast<std::uint8_t>(std::strtoul(at, &end, base) & 0xFF);
    if (*end == separator) at = end + 1;
  }
  std::copy(values.begin(), values.end(), destination.begin());
  return true;
}

}  // namespace

bool ip_text_to_bytes(std::string_view text, std::span<std::uint8_t, 4> destination) {
  return text_to_bytes<4>(text, kMaxIpv4TextLength, 10, '.', destination);
}

std::string ip_bytes_to_text(std::span<const std::uint8_t, 4> bytes) {
  char out[16];
  std::snprintf(out, sizeof out, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return out;
}

bool mac_text_to_bytes(std::string_view text, std::span<std::uint8_t, 6> destination) {
  return text_to_bytes<6>(text, kMaxMacTextLength, 16, ':', destination);
}

std::string mac_bytes_to_text(std::span<const std::uint8_t, 6> bytes) {
  // Six two-digit fields and five colons make 17 characters plus the terminator.
  char out[18];
  std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  return out;
}

std::string search_target(std::string_view own_address) {
  Ipv4Bytes bytes{};
  ip_text_to_bytes(own_address, bytes);
  bytes[3] = 255;
  return ip_bytes_to_text(bytes);
}

}  // namespace airmast
