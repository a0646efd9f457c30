// The transmit path end to end: packets from the stack through Send, the
// firmware buffers and the simulated air to an access point, which takes the
// frames apart again.
#include <gtest/gtest.h>
#include <zlib.h>

// OpenSSL's low-level RC4 is deprecated but still the simplest oracle.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <map>
#include <memory>

#include "drivers/pccard/event_work.h"
#include "drivers/core/transmit/transmit_frame.h"
#include "drivers/core/transmit/transmit_path.h"
#include "drivers/pccard/tests/pccard_rig.h"
#include "platform/ndis/stack_packet.h"
#include "sim/air/air.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using platform::StackPacket;

const Bytes kKey = {0x10, 0x32, 0x54, 0x76, 0x98};
const std::string kKeyText = "1032547698";
const sim::dot11::Address kStation = sim::MacFirmware::kPermanentAddress;

// An Ethernet frame from the station to the host behind the access point.
Bytes ethernet(const sim::AccessPointConfig& ap, std::uint16_t type_or_length, std::size_t payload_bytes,
               std::uint8_t seed = 1) {
  sim::EthernetFrame f{ap.host_mac, kStation, type_or_length, {}};
  for (std::size_t i = 0; i < payload_bytes; ++i) f.payload.push_back(static_cast<std::uint8_t>(seed + i * 7));
  return f.emit();
}

class Transmit : public pccard_test::PcCardRig {
 protected:
  Transmit() {
    host.on_send_complete([this](platform::NdisHost::AdapterId, NdisPacket* packet, NDIS_STATUS status) {
      completions[packet].push_back(status);
    });
  }

  // Associated with the access point (WEP as the keywords say).
  void start(const Keywords& extra = {}, bool privacy = false) {
    sim::AccessPointConfig c;
    c.privacy = privacy;
    if (privacy) c.keys[0] = kKey;
    ap_id = air.add_access_point(c);
    Keywords keywords = {{"SSID", c.ssid}};
    keywords.insert(keywords.end(), extra.begin(), extra.end());
    ASSERT_EQ(initialize(keywords), NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(loop.run_until([this] { return adapter().disconnect_reported == 0; }, 2s)) << "no link";
  }
  const sim::AccessPointConfig& ap() const { return air.access_point(ap_id); }

  StackPacket& packet(const Bytes& frame, std::vector<std::size_t> split = {}, bool odd = false) {
    return *packets.emplace_back(std::make_unique<StackPacket>(frame, split, odd));
  }
  NDIS_STATUS send(StackPacket& p) { return host.send(id, *p.get()); }
  // Lets the interrupts and the air catch up.
  void settle() { loop.run_for(50ms); }

  // The data frames the station put on the air, as 802.11 frames.
  std::vector<sim::dot11::Frame> data_on_air() const {
    std::vector<sim::dot11::Frame> out;
    for (const auto& f : air.frames()) {
      auto frame = sim::dot11::Frame::parse(f.bytes);
      if (frame && frame->is_data() && frame->addr2 == kStation) out.push_back(*frame);
    }
    return out;
  }
  std::size_t completions_of(const StackPacket& p) const {
    auto it = completions.find(const_cast<NdisPacket*>(p.get()));
    return it == completions.end() ? 0 : it->second.size();
  }

  sim::Air air{loop, firmware};
  sim::Air::Id ap_id = 0;
  std::vector<std::unique_ptr<StackPacket>> packets;
  std::map<NdisPacket*, std::vector<NDIS_STATUS>> completions;
};

// ---- framing

TEST_F(Transmit, EthernetTypesTravelBehindTheRightHeaderAndComeOutWhole) {
  start();
  struct Case {
    const char* name;
    std::uint16_t type_or_length;
    Bytes head;  // the 802.11 body starts so
  };
  const Case cases[] = {
      {"IPX: 802.1H", 0x8137, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8, 0x81, 0x37}},
      {"AppleTalk ARP: 802.1H", 0x80F3, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8, 0x80, 0xF3}},
      {"IP: RFC 1042", 0x0800, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00}},
      {"802.3 with its own LLC: as it is", 40, {0x01, 0x08, 0x0F, 0x16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = air.received_by_ap(ap_id).size();
    const Bytes frame = ethernet(ap(), c.type_or_length, 40);
    ASSERT_EQ(send(packet(frame)), NDIS_STATUS_PENDING);
    settle();

    const sim::TransmittedFrame& sent = firmware.transmitted().back();
    const Bytes& d = sent.bytes;
    EXPECT_EQ(core::get_le16(d, 12), 0x0008) << "transmit control";
    EXPECT_EQ(core::get_le16(d, 14), 0x0108) << "data to the distribution system";
    EXPECT_EQ(Bytes(d.begin() + 18, d.begin() + 24), Bytes(ap().bssid.begin(), ap().bssid.end()));
    EXPECT_EQ(Bytes(d.begin() + 24, d.begin() + 30), Bytes(kStation.begin(), kStation.end()));
    EXPECT_EQ(Bytes(d.begin() + 30, d.begin() + 36), Bytes(ap().host_mac.begin(), ap().host_mac.end()));
    EXPECT_EQ(Bytes(d.begin() + 46, d.begin() + 58), Bytes(frame.begin(), frame.begin() + 12));
    const std::size_t data_length = c.type_or_length > 1500 ? frame.size() - 6 : frame.size() - 14;
    EXPECT_EQ(core::get_le16(d, 44), data_length);
    EXPECT_EQ((d[58] << 8) | d[59], c.type_or_length > 1500 ? frame.size() - 6 : c.type_or_length);

    const auto on_air = data_on_air().back();
    EXPECT_EQ(Bytes(on_air.body.begin(), on_air.body.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
    ASSERT_EQ(air.received_by_ap(ap_id).size(), before + 1);
    EXPECT_EQ(air.received_by_ap(ap_id).back().frame.emit(), frame);
  }
}

TEST_F(Transmit, OddBufferChainsAndOddAddressesArriveIntact) {
  start();
  struct Case {
    const char* name;
    std::size_t payload;
    std::vector<std::size_t> split;
    bool odd;
  };
  const Case cases[] = {
      {"one buffer, odd length", 101, {}, false},
      {"one buffer at an odd address", 100, {}, true},
      {"header split inside the type field", 64, {13, 1}, false},
      {"odd lengths all along", 99, {1, 3, 5, 7, 9, 11}, false},
      {"odd lengths at odd addresses", 98, {7, 1, 1, 2, 33}, true},
      {"single bytes", 21, std::vector<std::size_t>(35, 1), true},
      {"empty buffers in between", 30, {14, 0, 5, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes frame = ethernet(ap(), 0x0800, c.payload, static_cast<std::uint8_t>(c.payload));
    StackPacket& p = packet(frame, c.split, c.odd);
    ASSERT_EQ(p.bytes(), frame);
    ASSERT_EQ(send(p), NDIS_STATUS_PENDING);
    settle();
    ASSERT_FALSE(air.received_by_ap(ap_id).empty());
    EXPECT_EQ(air.received_by_ap(ap_id).back().frame.emit(), frame);
  }
  EXPECT_EQ(adapter().transmit.check_mismatches, 0u);
  EXPECT_EQ(adapter().transmit.build_failures, 0u);
}

TEST_F(Transmit, DriverRunCellAddressesPeersDirectlyAtTheirOwnRate) {
  start();
  // As the driver-managed IBSS leaves the adapter after joining a cell.
  core::AdapterContext& a = adapter();
  a.ibss_in_driver = 1;
  a.port_type = core::kPortTypeDriverIbss;
  const sim::dot11::Address peer = {0x02, 0x00, 0x5E, 0x20, 0x00, 0x07};
  a.watch.peers[3].in_use = 1;
  a.watch.peers[3].address = peer;
  a.watch.peers[3].transmit_rate = 110;
  a.watch.ibss_default_rate = 20;

  sim::AccessPointConfig to_peer;
  to_peer.host_mac = peer;
  sim::AccessPointConfig to_stranger;
  to_stranger.host_mac = {0x02, 0x00, 0x5E, 0x20, 0x00, 0x08};
  sim::AccessPointConfig to_all;
  to_all.host_mac = sim::dot11::kBroadcast;
  for (const auto* target : {&to_peer, &to_stranger, &to_all}) send(packet(ethernet(*target, 0x0800, 20)));
  settle();
  const auto& sent = firmware.transmitted();
  ASSERT_EQ(sent.size(), 3u);
  const std::uint8_t rates[] = {110, 20, 20};
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes& d = sent[i].bytes;
    EXPECT_EQ(d[11], rates[i]) << "frame " << i;
    EXPECT_EQ(core::get_le16(d, 14), 0x0008) << "not to the distribution system";
    EXPECT_EQ(Bytes(d.begin() + 18, d.begin() + 24), Bytes(d.begin() + 46, d.begin() + 52)) << "address 1: destination";
    EXPECT_EQ(Bytes(d.begin() + 30, d.begin() + 36), Bytes(a.current_bssid.begin(), a.current_bssid.end()))
        << "address 3: the cell";
  }
}

// ---- when nothing can be sent

TEST_F(Transmit, WithoutLinkOrCardSendsCompleteAtOnceAndNothingReachesTheAdapter) {
  ASSERT_EQ(initialize({{"SSID", "NOSUCHNET"}}), NDIS_STATUS_SUCCESS);
  settle();
  const std::size_t commands_before = firmware.command_log().size();
  StackPacket& no_link = packet(ethernet(sim::AccessPointConfig{}, 0x0800, 20));
  EXPECT_EQ(send(no_link), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(completions_of(no_link), 0u) << "a success return is the completion";
  EXPECT_EQ(firmware.command_log().size(), commands_before);
  EXPECT_TRUE(firmware.transmitted().empty());

  card.set_removed(true);
  adapter().disconnect_reported = 0;  // even with a link, a removed card takes nothing
  adapter().controller->set_device_gone(true);
  const std::uint64_t writes = card.writes(core::reg::kCommand);
  StackPacket& no_card = packet(ethernet(sim::AccessPointConfig{}, 0x0800, 20));
  EXPECT_EQ(send(no_card), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(card.writes(core::reg::kCommand), writes);
}

TEST_F(Transmit, FourthSendWithThreeBuffersBusyWaitsForTheAllocationEvent) {
  start();
  ASSERT_EQ(pccard::registers(adapter()).free_buffers().size(), 3u);
  std::vector<StackPacket*> sent;
  for (int i = 0; i < 4; ++i) sent.push_back(&packet(ethernet(ap(), 0x0800, 30, static_cast<std::uint8_t>(i))));
  // No interrupt can run between these calls, so no buffer comes back.
  EXPECT_EQ(send(*sent[0]), NDIS_STATUS_PENDING);
  EXPECT_EQ(send(*sent[1]), NDIS_STATUS_PENDING);
  EXPECT_EQ(send(*sent[2]), NDIS_STATUS_PENDING);
  EXPECT_EQ(pccard::registers(adapter()).busy_buffers().size(), 3u);
  EXPECT_EQ(send(*sent[3]), NDIS_STATUS_RESOURCES);
  EXPECT_EQ(adapter().send_resources_wanted, 1);
  EXPECT_EQ(firmware.transmitted().size(), 3u);

  settle();  // allocation events: buffers back, the stack told, the fourth resent
  EXPECT_EQ(reports().send_resources_available, 1u);
  EXPECT_EQ(adapter().send_resources_wanted, 0);
  ASSERT_EQ(firmware.transmitted().size(), 4u);
  ASSERT_EQ(air.received_by_ap(ap_id).size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(air.received_by_ap(ap_id)[static_cast<std::size_t>(i)].frame.emit(), sent[static_cast<std::size_t>(i)]->bytes());
    EXPECT_EQ(completions_of(*sent[static_cast<std::size_t>(i)]), 1u);
  }
  EXPECT_EQ(pccard::registers(adapter()).free_buffers().size(), 3u);
}

TEST_F(Transmit, AFailedHandOverLosesTheFrameButCompletesThePacket) {
  start();
  firmware.fail_command(core::cmd::kTransmit, 0x0100);
  StackPacket& p = packet(ethernet(ap(), 0x0800, 30));
  EXPECT_EQ(send(p), NDIS_STATUS_PENDING);
  settle();
  EXPECT_EQ(completions[p.get()], std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
  EXPECT_EQ(adapter().transmit.build_failures, 1u);
  EXPECT_EQ(pccard::registers(adapter()).free_buffers().size(), 3u) << "the buffer is ours again";
  EXPECT_TRUE(air.received_by_ap(ap_id).empty());

  firmware.fail_command(core::cmd::kTransmit, 0);
  struct Case {
    const char* name;
    Bytes frame;
  };
  const Case unfit[] = {{"empty", {}},
                        {"shorter than a header", Bytes(13, 0x55)},
                        {"longer than a firmware buffer", ethernet(ap(), 0x0800, 1600)}};
  for (const Case& c : unfit) {
    SCOPED_TRACE(c.name);
    StackPacket& u = packet(c.frame);
    EXPECT_EQ(send(u), NDIS_STATUS_PENDING);
    settle();
    EXPECT_EQ(completions[u.get()], std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
  }
  EXPECT_EQ(adapter().transmit.unfit_packets, 2u);
  EXPECT_EQ(commands(core::cmd::kTransmit), 1u) << "only the failed hand-over reached the firmware";
  EXPECT_TRUE(firmware.transmitted().empty());
  EXPECT_EQ(pccard::registers(adapter()).free_buffers().size(), 3u);
}

// ---- WEP

// The body of a WEP frame opened with the oracles: RC4(IV | key) over the
// rest, and the CRC-32 of the plaintext in the last four bytes.
std::optional<Bytes> open_with_oracle(const Bytes& body, const Bytes& key) {
  if (body.size() < 8) return std::nullopt;
  Bytes seed(body.begin(), body.begin() + 3);
  seed.insert(seed.end(), key.begin(), key.end());
  RC4_KEY rc4;
  RC4_set_key(&rc4, static_cast<int>(seed.size()), seed.data());
  Bytes clear(body.size() - 4);
  RC4(&rc4, clear.size(), body.data() + 4, clear.data());
  Bytes plain(clear.begin(), clear.end() - 4);
  const uLong icv = ::crc32(0, plain.data(), static_cast<uInt>(plain.size()));
  for (int k = 0; k < 4; ++k) {
    if (clear[plain.size() + static_cast<std::size_t>(k)] != static_cast<std::uint8_t>(icv >> (8 * k))) return std::nullopt;
  }
  return plain;
}

TEST_F(Transmit, DriverSealedFramesOpenOnTheAirAndEapolStaysInTheClear) {
  start({{"WepReq", "1"}, {"DefaultKeys", kKeyText}, {"EncryptInDriver", "1"}}, true);
  const Bytes ip = ethernet(ap(), 0x0800, 45);
  const Bytes eapol = ethernet(ap(), 0x888E, 9);
  send(packet(ip, {5, 20}, true));
  send(packet(eapol, {13, 10}));
  settle();

  const auto frames = data_on_air();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].frame_control, 0x4108);
  EXPECT_EQ(frames[0].body[3], 0x00) << "key 0 in the key-id byte";
  const auto plain = open_with_oracle(frames[0].body, kKey);
  ASSERT_TRUE(plain) << "ICV did not check";
  EXPECT_EQ(*plain, sim::llc_body(*sim::EthernetFrame::parse(ip)));
  EXPECT_EQ(firmware.transmitted()[0].bytes[58] << 8 | firmware.transmitted()[0].bytes[59], plain->size())
      << "the 802.3 length field carries the plaintext length";

  EXPECT_EQ(frames[1].frame_control, 0x0108) << "EAPOL without the WEP bit";
  EXPECT_EQ(frames[1].body, sim::llc_body(*sim::EthernetFrame::parse(eapol)));

  ASSERT_EQ(air.received_by_ap(ap_id).size(), 2u);
  EXPECT_TRUE(air.received_by_ap(ap_id)[0].was_encrypted);
  EXPECT_EQ(air.received_by_ap(ap_id)[0].frame.emit(), ip);
  EXPECT_FALSE(air.received_by_ap(ap_id)[1].was_encrypted);
  EXPECT_EQ(air.received_by_ap(ap_id)[1].frame.emit(), eapol);
  EXPECT_EQ(air.counters().wep_failures, 0u);
}

TEST_F(Transmit, WithTheFirmwareSealingOnlyTheWepBitTellsItWhatToSeal) {
  start({{"WepReq", "1"}, {"DefaultKeys", kKeyText}, {"EncryptInDriver", "0"}}, true);
  const Bytes ip = ethernet(ap(), 0x0800, 45);
  const Bytes eapol = ethernet(ap(), 0x888E, 9);
  send(packet(ip));
  send(packet(eapol));
  settle();
  // The driver wrote both in the clear, marking only the one to seal.
  ASSERT_EQ(firmware.transmitted().size(), 2u);
  EXPECT_EQ(core::get_le16(firmware.transmitted()[0].bytes, 14), 0x4108);
  EXPECT_EQ(core::get_le16(firmware.transmitted()[1].bytes, 14), 0x0108);
  ASSERT_EQ(air.received_by_ap(ap_id).size(), 2u);
  EXPECT_TRUE(air.received_by_ap(ap_id)[0].was_encrypted);
  EXPECT_EQ(air.received_by_ap(ap_id)[0].frame.emit(), ip);
  EXPECT_FALSE(air.received_by_ap(ap_id)[1].was_encrypted);
}

// ---- completion

TEST_F(Transmit, EveryPacketIsCompletedExactlyOnce) {
  start();
  std::vector<StackPacket*> all;
  auto fresh = [&] { return all.emplace_back(&packet(ethernet(ap(), 0x0800, 30, static_cast<std::uint8_t>(all.size())))); };

  // Sent straight away, and refused then resent.
  for (int i = 0; i < 5; ++i) send(*fresh());
  settle();
  // Queued behind a driver scan, then failed by the bring-up of a reset.
  adapter().watch.scan_pending = 1;
  StackPacket* held1 = fresh();
  StackPacket* held2 = fresh();
  EXPECT_EQ(send(*held1), NDIS_STATUS_PENDING);
  EXPECT_EQ(send(*held2), NDIS_STATUS_PENDING);
  EXPECT_EQ(completions_of(*held1), 0u);
  host.reset(id);
  EXPECT_EQ(completions[held1->get()], std::vector<NDIS_STATUS>{NDIS_STATUS_FAILURE});
  EXPECT_EQ(completions[held2->get()], std::vector<NDIS_STATUS>{NDIS_STATUS_FAILURE});
  ASSERT_TRUE(loop.run_until([this] { return adapter().disconnect_reported == 0; }, 5s));
  // Queued, then dropped as sent once the adapter is quiesced.
  adapter().watch.scan_pending = 1;
  StackPacket* quiet = fresh();
  send(*quiet);
  adapter().watch.scan_pending = 0;
  adapter().quiesced = 1;
  core::transmit_step(adapter());
  EXPECT_EQ(completions[quiet->get()], std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
  settle();

  for (StackPacket* p : all) {
    EXPECT_EQ(completions_of(*p), 1u);
  }
  EXPECT_EQ(adapter().send_count, 0u);
  EXPECT_EQ(adapter().send_head, nullptr);

  // What is still queued when the adapter is halted fails then.
  adapter().watch.scan_pending = 1;
  StackPacket* at_halt = fresh();
  EXPECT_EQ(send(*at_halt), NDIS_STATUS_PENDING);
  host.halt(id);
  EXPECT_EQ(completions[at_halt->get()], std::vector<NDIS_STATUS>{NDIS_STATUS_FAILURE});
}

}  // namespace
