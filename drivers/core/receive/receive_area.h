#pragma once
// The single place a received frame lives between its arrival and the end of
// its indication: the Ethernet header the stack sees and the bytes read from
// the firmware buffer, plus the state of a frame being reassembled from
// fragments that were decrypted here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/receive/receive_descriptor.h"

namespace core {

inline constexpr std::size_t kEthernetHeaderBytes = 14;
inline constexpr std::size_t kMaxReceivePayload = 1520;
// RFC 1042 and 802.1H headers: AA AA 03, a three-byte organisation code, the type.
inline constexpr std::size_t kSnapHeaderBytes = 8;
// The 4-byte IV header and the 4-byte ICV around a WEP body.
inline constexpr std::size_t kWepFrameOverhead = 8;

struct ReceiveArea {
  // Room for a header that is stripped in front of the largest payload, and
  // behind it for the IV header and ICV of a fragment while it is decrypted.
  static constexpr std::size_t kDataBytes = kSnapHeaderBytes + kMaxReceivePayload + kWepFrameOverhead;

  std::array<std::uint8_t, kEthernetHeaderBytes> header{};
  std::array<std::uint8_t, kDataBytes> data{};
  // Payload bytes of the current frame, and how many bytes in front of them
  // in `data` were stripped (0 or 8).
  std::uint16_t length = 0;
  std::uint16_t stripped = 0;

  std::span<const std::uint8_t> payload() const { return std::span(data).subspan(stripped, length); }
};

// A frame whose fragments are decrypted and joined here.
struct Reassembly {
  bool in_progress = false;
  MacAddress transmitter{};
  // Where the next fragment's body goes in the receive area's data.
  std::uint16_t write_position = 0;
  std::uint16_t sequence_control = 0;
  // The Ethernet header of the whole frame comes from its first fragment.
  MacAddress destination{};
  MacAddress source{};
  std::optional<std::uint16_t> type;
};

}  // namespace core
