// Information frames as the firmware hands them to the driver, and the
// beacons an ad hoc network sends: the views stay within what was read and
// what they report stays within the layouts.

#include "drivers/core/link/ibss_selection.h"
#include "drivers/core/link/information_frame.h"
#include "fuzz/fuzz_input.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto frame = core::InformationFrame::parse(bytes)) {
    require(frame->contents().size() + 4 <= size, "contents within what was read");
    (void)core::statistics_counters(*frame);
    (void)core::link_status_code(*frame);
    if (const auto results = core::scan_results(*frame)) {
      for (const auto& e : results->entries) {
        require(e.ssid.size() <= 32, "SSID of at most 32 bytes");
        core::IbssWishes wishes;
        wishes.ssid = e.ssid;
        wishes.supported_rates = 0xF;
        wishes.tx_rate = 0xF;
        if (core::ibss_qualifies(e, wishes)) {
          require(e.channel >= 1 && e.channel <= 14, "a joinable network is on a channel we can use");
        }
      }
    }
  }
  if (const auto beacon = core::parse_beacon(bytes)) {
    require(beacon->ssid.size() + 12 <= size, "SSID within the body");
    require(beacon->highest_rate == 0 || core::rate_mask_bit(beacon->highest_rate) != 0,
            "the highest rate is one we know");
  }
  return 0;
}
