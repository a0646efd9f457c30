#pragma once
// Payloads of the session requests and of the connect reply: an address
// alone (connect, disconnect, firmware start, station list, configuration
// request; the connect reply names the session's holder), login, password
// change and search.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "airmast/wire/address_text.h"
#include "airmast/wire/password_field.h"

namespace airmast {

struct AddressPayload {
  static constexpr std::size_t kSize = 4;
  Ipv4Bytes address{};

  static std::optional<AddressPayload> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const { return address; }
};

struct LoginRequest {
  static constexpr std::size_t kSize = 46;
  Ipv4Bytes own_address{};
  PasswordField password;

  static std::optional<LoginRequest> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;
};

struct ChangePasswordRequest {
  static constexpr std::size_t kSize = 88;
  Ipv4Bytes own_address{};
  PasswordField old_password;
  PasswordField new_password;

  static std::optional<ChangePasswordRequest> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;
};

inline constexpr std::array<std::uint8_t, 4> kSearchMagic{0xA5, 0xA5, 0xF9, 0xF9};

struct SearchRequest {
  static constexpr std::size_t kSize = 8;
  Ipv4Bytes own_address{};

  // Nothing when short or when the four bytes after the address are not
  // A5 A5 F9 F9.
  static std::optional<SearchRequest> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;
};

}  // namespace airmast
