#include "drivers/core/receive/packet_filter.h"

#include <algorithm>

namespace core {

bool packet_filter_accepts(std::uint32_t filter, const MacAddress& destination, const MacAddress& own_address,
                           std::span<const MacAddress> multicast_list) {
  if (filter & packet_type::kPromiscuous) return true;
  const bool group = (destination[0] & 0x01) != 0;
  if (!group) return (filter & packet_type::kDirected) && destination == own_address;
  // Only the first two bytes are looked at: nothing but broadcast starts
  // FF FF on a network of ours.
  if (destination[0] == 0xFF && destination[1] == 0xFF) return (filter & packet_type::kBroadcast) != 0;
  if (filter & packet_type::kAllMulticast) return true;
  return (filter & packet_type::kMulticast) &&
         std::find(multicast_list.begin(), multicast_list.end(), destination) != multicast_list.end();
}

}  // namespace core
