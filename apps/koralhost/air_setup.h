#pragma once
// The simulated air koralhost puts around its adapter, as it tells it: the
// access point, what went over the air, and the link as it changes.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "apps/koralhost/host_options.h"
#include "apps/koralhost/ping_session.h"
#include "drivers/core/adapter/adapter_context.h"
#include "platform/loop/loop.h"
#include "sim/adapter/simulated_adapter.h"
#include "sim/air/air.h"

namespace koralhost {

// The station's own IP address on the simulated network.
inline constexpr sim::Ipv4Address kStationIp = {192, 0, 2, 10};

// The access point the options ask for (the rest follows the keywords).
sim::AccessPointWish access_point_wish(const Options& options);

std::string describe_access_point(const sim::AccessPointConfig& ap);
// `statistics`: the firmware's counters.
std::string describe_traffic(const PingCounts& counts, const core::AdapterContext& adapter,
                             const std::array<std::uint16_t, 32>& statistics, const sim::Air& air, sim::Air::Id ap);

// Prints the adapter's link state whenever it changes.
class LinkWatch {
 public:
  LinkWatch(platform::Loop& loop, const core::AdapterContext& adapter, std::ostream& out);
  ~LinkWatch();
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

 private:
  platform::Loop& loop_;
  platform::TimerId timer_;
};

}  // namespace koralhost
