#pragma once
// The PC Card rig with what the air would bring: frames in receive buffers,
// information frames, and the records the firmware answers about the link.

#include <span>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/packet_filter.h"
#include "drivers/core/tests/receive_frame_bytes.h"
#include "drivers/core/tests/scan_entry_words.h"
#include "drivers/pccard/tests/pccard_rig.h"

namespace pccard_test {

inline constexpr core::MacAddress kAccessPoint = {0x02, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
inline constexpr core::MacAddress kOwnAddress = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};
inline constexpr core::MacAddress kPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline constexpr core::MacAddress kAllStations = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline std::vector<std::uint16_t> address_words(const core::MacAddress& a) {
  return {static_cast<std::uint16_t>(a[0] | a[1] << 8), static_cast<std::uint16_t>(a[2] | a[3] << 8),
          static_cast<std::uint16_t>(a[4] | a[5] << 8)};
}

class AirEventsRig : public PcCardRig {
 protected:
  // Runs the interrupts the firmware raised.
  void serve() {
    while (loop.dispatch_pending()) {
    }
  }

  void deliver(const core::test::ReceivedFrameSetup& setup) {
    ASSERT_TRUE(firmware.deliver_frame(core::test::received_frame_bytes(setup)));
    serve();
  }
  void deliver_information(std::uint16_t type, const std::vector<std::uint16_t>& words) {
    ASSERT_TRUE(firmware.deliver_information(type, words));
    serve();
  }

  // The firmware's view of the link, then the link status frame telling of it.
  void link_status(std::uint16_t code, std::uint16_t port_status, const core::MacAddress& bssid = kAccessPoint) {
    firmware.set_record(core::rid::kCurrentBssid, address_words(bssid));
    firmware.set_record(core::rid::kPortStatus, {port_status});
    deliver_information(core::info::kLinkStatus, {code});
  }

  // Infrastructure mode, associated with kAccessPoint.
  void associate(Keywords keywords = {}) {
    keywords.emplace_back("NetworkType", "1");
    ASSERT_EQ(initialize(keywords), NDIS_STATUS_SUCCESS);
    link_status(1, 3);
    ASSERT_EQ(adapter().link_state, core::link::kConnected);
    adapter().packet_filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
  }

  // A data frame from the access point's network to us.
  static core::test::ReceivedFrameSetup data_frame(std::vector<std::uint8_t> payload, std::uint16_t status = 0) {
    core::test::ReceivedFrameSetup s;
    s.status = status;
    s.frame_control = core::frame_control::kDataType | core::frame_control::kFromDs;
    s.address1 = kOwnAddress;
    s.address2 = kAccessPoint;
    s.address3 = kPeer;
    s.destination = kOwnAddress;
    s.source = kPeer;
    s.payload = std::move(payload);
    return s;
  }

  const platform::RingLog<platform::ReceiveIndication>& indications() const { return reports().receive_indications; }
  const platform::RingLog<NDIS_STATUS>& statuses() const { return reports().status_indications; }
  const platform::RingLog<platform::ErrorLogEntry>& error_log() const { return reports().error_log; }
};

}  // namespace pccard_test
