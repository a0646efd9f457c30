/*
 * Parses and emits the fixed-size session payloads, each starting with a 4-byte address. Every
 * parse rejects input shorter than its kSize and ignores any bytes beyond it. Payloads that carry
 * passwords hand each 42-byte field to PasswordField::parse and fail when it fails. Each emit
 * writes the same offsets into a zeroed array.
 */
#include "airmast/wire/session_requests.h"

#include <algorithm>

#include "airmast/wire/wire.h"

namespace airmast {

std::optional<AddressPayload> AddressPayload::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  return AddressPayload{get_bytes<4>(bytes, 0)};
}

std::optional<LoginRequest> LoginRequest::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  // The password field fills bytes 4 to 45, so kSize is 4 + 42 = 46.
  auto password = PasswordField::parse(bytes.subspan(4, kPasswordFieldSize));
  if (!password) return std::nullopt;
  return LoginRequest{get_bytes<4>(bytes, 0), std::move(*password)};
}

std::array<std::uint8_t, LoginRequest::kSize> LoginRequest::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, 0, own_address);
  password.emit(std::span<std::uint8_t>(out).subspan(4, kPasswordFieldSize));
  return out;
}

std::optional<ChangePasswordRequest> ChangePasswordRequest::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  auto old_password = PasswordField::parse(bytes.subspan(4, kPasswordFieldSize));
  // The new password runs from 46 to 87, giving kSize 88. Both fields are parsed before either is
  // checked, and a refusal of either rejects the request.
  auto new_password = PasswordField::parse(bytes.subspan(4 + kPasswordFieldSize, kPasswordFieldSize));
  if (!old_password || !new_password) return std::nullopt;
  return ChangePasswordRequest{get_bytes<4>(bytes, 0), std::move(*old_password), std::move(*new_password)};
}

std::array<std::uint8_t, ChangePasswordRequest::kSize> ChangePasswordRequest::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, 0, own_address);
  old_password.emit(std::span<std::uint8_t>(out).subspan(4, kPasswordFieldSize));
  new_password.emit(std::span<std::uint8_t>(out).subspan(4 + kPasswordFieldSize, kPasswordFieldSize));
  return out;
}

std::optional<SearchRequest> SearchRequest::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  // Offsets 4 to 7 are in range only because the size check comes first.
  if (!std::equal(kSearchMagic.begin(), kSearchMagic.end(), bytes.begin() + 4)) return std::nullopt;
  return SearchRequest{get_bytes<4>(bytes, 0)};
}

std::array<std::uint8_t, SearchRequest::kSize> SearchRequest::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, 0, own_address);
  put_bytes(out, 4, kSearchMagic);
  return out;
}

}  // namespace airmast
