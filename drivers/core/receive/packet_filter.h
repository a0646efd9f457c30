#pragma once
// Which received frames the stack asked to see, after the packet filter it
// set (OID_GEN_CURRENT_PACKET_FILTER) and the multicast list it gave.

#include <cstdint>
#include <span>

#include "drivers/core/receive/receive_descriptor.h"

namespace core {

// Bits of the packet filter.
namespace packet_type {
inline constexpr std::uint32_t kDirected = 0x00000001;
inline constexpr std::uint32_t kMulticast = 0x00000002;
inline constexpr std::uint32_t kAllMulticast = 0x00000004;
inline constexpr std::uint32_t kBroadcast = 0x00000008;
inline constexpr std::uint32_t kPromiscuous = 0x00000020;
}  // namespace packet_type

bool packet_filter_accepts(std::uint32_t filter, const MacAddress& destination, const MacAddress& own_address,
                           std::span<const MacAddress> multicast_list);

}  // namespace core
