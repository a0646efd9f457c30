#pragma once
// Addresses between their text and byte forms, as every dialog and request
// of the manager shows and sends them.
//
// Text to bytes follows the manager's long-standing reading: each number is
// read with the standard unsigned conversion and cut to its low 8 bits; one
// separator after a number is skipped, and when none follows, the next number
// is read again from the same place ("10.0.5" gives 10, 0, 5, 5). An empty
// text leaves the destination alone. A text longer than the longest proper
// form is refused the same way, so no reader ever depends on how long a user
// kept typing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace airmast {

using Ipv4Bytes = std::array<std::uint8_t, 4>;
using MacBytes = std::array<std::uint8_t, 6>;

// "255.255.255.255" and "FF:FF:FF:FF:FF:FF".
inline constexpr std::size_t kMaxIpv4TextLength = 15;
inline constexpr std::size_t kMaxMacTextLength = 17;

// Returns false (destination unchanged) for an empty or overlong text.
bool ip_text_to_bytes(std::string_view text, std::span<std::uint8_t, 4> destination);
std::string ip_bytes_to_text(std::span<const std::uint8_t, 4> bytes);

bool mac_text_to_bytes(std::string_view text, std::span<std::uint8_t, 6> destination);
std::string mac_bytes_to_text(std::span<const std::uint8_t, 6> bytes);

// The directed broadcast address of the own /24: the own address with its
// last number set to 255.
std::string search_target(std::string_view own_address);

}  // namespace airmast
