#pragma once
// The firmware's receive buffer begins with a 60-byte descriptor: receive
// status, the 802.11 header as it came off the air, the data length and an
// Ethernet-style header the firmware fills in. The payload follows at byte 60.
// A frame off the air is untrusted, so the descriptor is copied out of the
// buffer once and read only through the accessors below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/hw/mac_defs.h"
#include "platform/bytes/byte_order.h"

namespace core {

using MacAddress = std::array<std::uint8_t, 6>;

// 802.11 frame control as one little-endian word: the low byte carries type
// and subtype, the high byte the flags.
namespace frame_control {
inline constexpr std::uint16_t kDataType = 0x0008;
inline constexpr std::uint16_t kBeacon = 0x0080;
inline constexpr std::uint16_t kSubtypeMask = 0x00FC;
inline constexpr std::uint16_t kToDs = 0x0100;
inline constexpr std::uint16_t kFromDs = 0x0200;
inline constexpr std::uint16_t kMoreFragments = 0x0400;
inline constexpr std::uint16_t kWep = 0x4000;
}  // namespace frame_control

class ReceiveDescriptor {
 public:
  // A descriptor when `bytes` holds at least the 60 descriptor bytes.
  static std::optional<ReceiveDescriptor> parse(std::span<const std::uint8_t> bytes);

  std::uint16_t status() const { return le16(frame_desc::kStatus); }
  bool bad() const { return (status() & rx_status::kBadFrame) != 0; }

  std::uint16_t frame_control() const { return le16(frame_desc::kFrameControl); }
  bool is_data() const { return (frame_control() & frame_control::kDataType) != 0; }
  bool is_beacon() const { return (frame_control() & frame_control::kSubtypeMask) == frame_control::kBeacon; }
  bool from_ds() const { return (frame_control() & frame_control::kFromDs) != 0; }
  bool more_fragments() const { return (frame_control() & frame_control::kMoreFragments) != 0; }
  bool wep() const { return (frame_control() & frame_control::kWep) != 0; }

  MacAddress address1() const { return address(frame_desc::kAddress1); }
  MacAddress address2() const { return address(frame_desc::kAddress2); }
  MacAddress address3() const { return address(frame_desc::kAddress3); }
  // The network the frame belongs to: a frame from the distribution system
  // names it as its transmitter.
  MacAddress bssid() const { return from_ds() ? address2() : address3(); }

  std::uint16_t sequence_control() const { return le16(frame_desc::kSequenceControl); }
  std::uint8_t fragment_number() const { return static_cast<std::uint8_t>(sequence_control() & 0x000F); }
  std::uint16_t data_length() const { return le16(frame_desc::kDataLength); }
  MacAddress destination() const { return address(frame_desc::kDestination); }
  MacAddress source() const { return address(frame_desc::kSource); }
  // Big-endian, as on an Ethernet.
  std::uint16_t length_or_type() const { return platform::get_be16(bytes_, frame_desc::kLengthOrType); }

  std::span<const std::uint8_t, frame_desc::kBytes> bytes() const { return bytes_; }

 private:
  ReceiveDescriptor() = default;
  std::uint16_t le16(std::size_t at) const { return platform::get_le16(bytes_, at); }
  MacAddress address(std::size_t at) const;

  std::array<std::uint8_t, frame_desc::kBytes> bytes_{};
};

}  // namespace core
