// KORALUSB in the host that plays the system, over the USB stand-in and the
// substitute controller's message front-end: registration, bring-up over
// messages, what reset and removal do, frames both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/receive_descriptor.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/transmit/transmit_frame.h"
#include "drivers/usb/tests/usb_miniport_fixture.h"
#include "drivers/usb/usb_messages.h"

namespace {

using usb_test::UsbMiniport;

// Loads the driver and checks the handler table the host received: an NDIS 5.1 table with
// send-packets, PnP and shutdown handlers set, and the ISR and hang-check handlers left null.
TEST_F(UsbMiniport, RegistersAsNdis51WithTheDeserializedHandlerSet) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  const NdisMiniportCharacteristics* ch = host.characteristics();
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->MajorNdisVersion, 5);
  EXPECT_EQ(ch->MinorNdisVersion, 1);
  EXPECT_NE(ch->SendPacketsHandler, nullptr);
  EXPECT_NE(ch->PnPEventNotifyHandler, nullptr);
  EXPECT_NE(ch->ShutdownHandler, nullptr);
  EXPECT_EQ(ch->ISRHandler, nullptr);
  EXPECT_EQ(ch->CheckForHangHandler, nullptr);

  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  // The attribute word is compared as one number, so any flag that initialise adds or drops
  // changes this value.
  EXPECT_EQ(host.attributes(id), 0x1A0u);
  // On 5.1 the handler in the characteristics table is enough, so initialise registers no separate
  // shutdown handler.
  EXPECT_FALSE(host.shutdown_handler_registered(id)) << "NDIS 5.1 calls the shutdown handler from the table";
}

TEST_F(UsbMiniport, OnANdis50OnlySystemRegistersAs50AndInstallsItsShutdownHandler) {
  // The version is set before load because the driver reads it while registering; driver_globals
  // then records the minor it registered with.
  host.set_ndis_version(5, 0);
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_NE(host.characteristics(), nullptr);
  EXPECT_EQ(host.characteristics()->MinorNdisVersion, 0);
  EXPECT_EQ(usb::driver_globals().ndis_minor, 0);

  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(host.shutdown_handler_registered(id));
  // Halting here and clearing `started` keeps the fixture's destructor from halting the same
  // adapter twice; an empty left_behind means the halt released everything initialise took.
  host.halt(id);
  started.clear();
  EXPECT_TRUE(reports().left_behind.empty());
}

TEST_F(UsbMiniport, OtherRegistrationFailuresCloseTheWrapper) {
  // A refused registration makes load return a general failure, close the wrapper and log exactly
  // one driver error, whose values are compared exactly as they stand.
  host.refuse_miniport_registration(NDIS_STATUS_RESOURCES);
  EXPECT_EQ(load(), NDIS_STATUS_FAILURE);
  EXPECT_FALSE(host.wrapper_open());
  ASSERT_EQ(host.driver_error_log().size(), 1u);
  EXPECT_EQ(host.driver_error_log().back(), (platform::ErrorLogEntry{NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700}}));
}

TEST_F(UsbMiniport, BringsTheAdapterUpOverMessages) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  // The keywords reach the driver through the adapter configuration; NumAllocTxBufs 4 later shows
  // as four free write buffers, so bring-up leaves none in use.
  ASSERT_EQ(initialize({{"NumAllocRxBufs", "2"}, {"NumAllocTxBufs", "4"}}), NDIS_STATUS_SUCCESS);
  usb::UsbAdapterContext& a = adapter();
  const core::MacAddress card_address{0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};
  EXPECT_EQ(a.permanent_address, card_address);
  EXPECT_EQ(a.firmware_identity, "QUILLON STA");
  EXPECT_EQ(a.num_alloc_rx_bufs, 2);
  EXPECT_EQ(a.num_alloc_tx_bufs, 4);
  EXPECT_EQ(a.transport->free_write_buffers(), 4u);
  // Settling lets the enabling messages reach the simulated firmware before its port state is
  // read.
  bus.settle();
  bool enabled = false;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { enabled = f.port_enabled(); });
  EXPECT_TRUE(enabled);
}

TEST_F(UsbMiniport, WithoutItsDeviceObjectInitialiseFails) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  // With no USB device in the configuration, initialise fails with adapter-not-found, logs a
  // missing-parameter entry and leaves nothing allocated.
  EXPECT_EQ(initialize({}, false), NDIS_STATUS_ADAPTER_NOT_FOUND);
  ASSERT_FALSE(reports().error_log.empty());
  EXPECT_EQ(reports().error_log.back(),
            (platform::ErrorLogEntry{NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER, {1}}));
  EXPECT_TRUE(reports().left_behind.empty());
}

TEST_F(UsbMiniport, ResetCompletesAtOnceWithoutTouchingTheAdapter) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  // messages_received settles the bus before counting, so equal counts show the reset sent
  // nothing; an empty reset_completions shows it finished inside the call.
  const std::size_t before = messages_received();
  bool addressing = false;
  EXPECT_EQ(host.reset(id, &addressing), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(messages_received(), before);
  EXPECT_TRUE(reports().reset_completions.empty()) << "nothing pends";
}

TEST_F(UsbMiniport, QueryThatNeedsTheAdapterPendsAndCompletesWithTheAnswersData) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  // A record read request: length word, record id, room for the record.
  std::vector<std::uint8_t> buffer(64, 0);
  // The record id goes little-endian into bytes 2 and 3, after the length word at bytes 0 and 1.
  buffer[2] = 0x01;
  buffer[3] = 0xFC;  // 0xFC01, the station address
  const auto r = host.query_information(id, OID_PRIV_RECORD, buffer.data(), static_cast<unsigned>(buffer.size()));
  ASSERT_EQ(r.status, NDIS_STATUS_PENDING);
  // The pended query completes only after settle has let the bus answer and the host loop has run.
  settle();
  ASSERT_EQ(reports().request_completions.size(), 1u);
  EXPECT_EQ(reports().request_completions.back().status, NDIS_STATUS_SUCCESS);
  // done is 10: the length word holds 4, counting the id word and the three address words, which
  // is 8 bytes, plus 2 for the length word itself.
  EXPECT_EQ(reports().request_completions.back().done, 10u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 10),
            (std::vector<std::uint8_t>{4, 0, 0x01, 0xFC, 0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C}));

  // A buffer too small for the record asks for its size.
  std::vector<std::uint8_t> small(8, 0);
  small[2] = 0x01;
  small[3] = 0xFC;
  // Eight bytes is two short of the 10 the record needs, so the request still pends, then
  // completes too short with needed set to 10.
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, small.data(), 8).status, NDIS_STATUS_PENDING);
  settle();
  ASSERT_EQ(reports().request_completions.size(), 2u);
  EXPECT_EQ(reports().request_completions.back().status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(reports().request_completions.back().needed, 10u);
}

TEST_F(UsbMiniport, UnpluggedWithAQueryWaitingCompletesItWithFailure) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  bus.settle();
  // The answer never comes.
  device.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    // Clearing every answer means the device never replies, so the query can only end through
    // removal or its time limit.
    front.on_answer = [](std::vector<std::uint8_t>& m) { m.clear(); };
  });
  std::vector<std::uint8_t> buffer(64, 0);
  buffer[2] = 0x01;
  buffer[3] = 0xFC;
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
  settle();
  EXPECT_TRUE(reports().request_completions.empty());
  // Removal ends the waiting query with a failure at once and marks the adapter gone.
  device.remove();
  settle();
  ASSERT_EQ(reports().request_completions.size(), 1u);
  EXPECT_EQ(reports().request_completions.back().status, NDIS_STATUS_FAILURE);
  EXPECT_TRUE(adapter().device_gone());
}

TEST_F(UsbMiniport, ReceivedFramesAndInformationArriveFromTheBusThread) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  adapter().packet_filter = 0x1 | 0x8;  // directed and broadcast
  // An ad hoc data frame for us: descriptor with our BSSID, then an RFC 1042
  // payload.
  std::vector<std::uint8_t> frame(60, 0);
  const core::MacAddress own = adapter().current_address;
  const core::MacAddress peer{0x02, 0, 0, 0, 0, 9};
  const std::vector<std::uint8_t> payload = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00, 1, 2, 3, 4};
  // The descriptor places its fields at these offsets: status at 0, frame control at 14, the
  // addresses at 18, 24 and 30, the payload length at 44 and the destination and source at 46 and
  // 52. The 12-byte payload follows the 60-byte descriptor.
  core::put_le16(frame, 0, core::rx_status::kRfc1042);  // the firmware found an RFC 1042 header
  frame[14] = 0x08;             // frame control: data
  std::copy(own.begin(), own.end(), frame.begin() + 18);
  std::copy(peer.begin(), peer.end(), frame.begin() + 24);
  std::copy(adapter().current_bssid.begin(), adapter().current_bssid.end(), frame.begin() + 30);
  frame[44] = static_cast<std::uint8_t>(payload.size());
  std::copy(own.begin(), own.end(), frame.begin() + 46);
  std::copy(peer.begin(), peer.end(), frame.begin() + 52);
  frame.insert(frame.end(), payload.begin(), payload.end());
  const auto before = reports().receive_indications.size();
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { ASSERT_TRUE(f.deliver_frame(frame)); });
  settle();
  ASSERT_EQ(reports().receive_indications.size(), before + 1);
  // The first eight payload bytes form the RFC 1042 header with type 0x0800, so the lookahead
  // indicated is only the four bytes after it.
  EXPECT_EQ(reports().receive_indications.back().lookahead, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_GE(reports().receive_completes, 1u);
}

TEST_F(UsbMiniport, SendsBecomeFrameMessagesAndCompleteOnce) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  std::vector<std::uint8_t> bytes(14 + 46, 0x5A);
  // A 60-byte frame: a 14-byte Ethernet header whose type bytes 12 and 13 read 0x0800, followed by
  // 46 filler bytes.
  bytes[12] = 0x08;
  bytes[13] = 0x00;
  std::vector<NdisPacket::Buffer> buffers{{bytes.data(), bytes.size(), nullptr}};
  std::vector<NdisPacket> packets(3);
  std::vector<NdisPacket*> pointers;
  for (auto& p : packets) {
    p.buffers = buffers.data();
    p.buffer_count = 1;
    pointers.push_back(&p);
  }
  std::vector<std::pair<NdisPacket*, NDIS_STATUS>> completions;
  host.on_send_complete([&](platform::NdisHost::AdapterId, NdisPacket* p, NDIS_STATUS s) { completions.emplace_back(p, s); });
  // Completions arrive through the callback; each of the three packets must complete exactly once,
  // with success, in the order it was sent.
  for (auto* p : pointers) host.send(id, *p);
  settle();
  ASSERT_EQ(completions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(completions[i], std::make_pair(pointers[i], NDIS_STATUS_SUCCESS));
  std::size_t frames = 0;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { frames = f.transmitted().size(); });
  EXPECT_EQ(frames, 3u);

  // The firmware takes the addresses from the 802.11 fields: the Ethernet
  // header's place in the descriptor stays zero in every frame message.
  device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    std::size_t messages = 0;
    for (const auto& m : front.received()) {
      // The device also took bring-up messages, such as record and command traffic, so only
      // messages long enough and typed as frames are checked.
      if (m.size() < core::frame_desc::kBytes || usb_msg::word(m, 0) != usb_msg::type::kFrame) continue;
      ++messages;
      // The bytes from kDestination to kBytes are the Ethernet header's place in the descriptor,
      // expected here as 14 zero bytes.
      const std::vector<std::uint8_t> header(m.begin() + core::frame_desc::kDestination,
                                             m.begin() + core::frame_desc::kBytes);
      EXPECT_EQ(header, std::vector<std::uint8_t>(14, 0));
    }
    EXPECT_EQ(messages, 3u);
  });
}

TEST_F(UsbMiniport, UnpluggedDeviceFailsRequestsCompletesSendsAndHaltsClean) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  // The device leaves before any request is made, so the record query fails at once with
  // adapter-removed instead of pending.
  device.remove();
  settle();
  std::vector<std::uint8_t> buffer(64, 0);
  buffer[2] = 0x01;
  buffer[3] = 0xFC;
  const auto r = host.query_information(id, OID_PRIV_RECORD, buffer.data(), static_cast<unsigned>(buffer.size()));
  EXPECT_EQ(r.status, NDIS_STATUS_ADAPTER_REMOVED);
  EXPECT_TRUE(adapter().device_gone());

  std::vector<std::uint8_t> bytes(60, 0x11);
  std::vector<NdisPacket::Buffer> buffers{{bytes.data(), bytes.size(), nullptr}};
  NdisPacket packet;
  packet.buffers = buffers.data();
  packet.buffer_count = 1;
  // The send reports success although nothing reaches a device.
  EXPECT_EQ(host.send(id, packet), NDIS_STATUS_SUCCESS) << "dropped as sent: there is no device";

  // A halt after removal still releases everything; clearing `started` keeps the destructor from
  // halting a second time.
  host.halt(id);
  started.clear();
  EXPECT_TRUE(reports().left_behind.empty());
}

}  // namespace
