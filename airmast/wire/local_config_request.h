#pragma once
// The request that gives a device found outside the PC's own network new IP
// settings. It travels by broadcast, so every device of the segment sees it;
// the MAC address says which one is meant, the password authenticates it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "airmast/wire/address_text.h"
#include "airmast/wire/password_field.h"

namespace airmast {

struct LocalConfigRequest {
  static constexpr std::size_t kSize = 116;
  static constexpr std::size_t kSsidWidth = 40;

  Ipv4Bytes own_address{};
  PasswordField password;
  MacBytes mac{};
  Ipv4Bytes new_address{};
  Ipv4Bytes new_subnet_mask{};
  Ipv4Bytes new_gateway{};
  std::string ssid;
  std::uint32_t channel = 0;

  // Nothing when short, when the bytes after the address are not A5 A5 F9 F9,
  // or when a length field exceeds its text area.
  static std::optional<LocalConfigRequest> parse(std::span<const std::uint8_t> bytes);
  // The two bytes after the MAC address are left zero.
  std::array<std::uint8_t, kSize> emit() const;
};

}  // namespace airmast
