#pragma once
// The simulated air koralhost puts around its adapter: one access point set
// up from the options and the adapter's own keywords, so that the adapter
// finds it, and the lines that tell what went over the air.

#include <cstdint>
#include <ostream>
#include <string>

#include "apps/koralhost/host_options.h"
#include "apps/koralhost/ping_session.h"
#include "drivers/core/adapter/adapter_context.h"
#include "platform/loop/loop.h"
#include "sim/air/air.h"
#include "sim/mac/mac_firmware.h"

namespace koralhost {

// The station's own IP address on the simulated network.
inline constexpr sim::Ipv4Address kStationIp = {192, 0, 2, 10};

// SSID: --ap-ssid, else the SSID keyword unless it asks for any network.
// WEP: on when WepReq is non-zero or --ap-key is given; the keys are
// --ap-key's in every slot, else those the WEP keywords spell for this card.
sim::AccessPointConfig access_point_for(const Options& options, const sim::MacFirmware& firmware);

std::string describe_access_point(const sim::AccessPointConfig& ap);
std::string describe_traffic(const PingCounts& counts, const core::AdapterContext& adapter,
                             sim::MacFirmware& firmware, const sim::Air& air, sim::Air::Id ap);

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
