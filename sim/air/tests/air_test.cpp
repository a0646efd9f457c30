/*
 * Tests the simulated air around one station firmware: choosing and joining a network, the link
 * status codes and records the driver reads, bounded logs with exact totals, host scan results,
 * data through an access point's host with WEP done by the firmware or left to the driver, ad hoc
 * cells, and random transmit buffers and heard frames. Each fixture adds its access points in
 * member initialisers. A test then writes the configuration records, enables the port and advances
 * the virtual loop so exchanges over the air finish. Only then does it read link codes, records,
 * the air's logs and its counters.
 */
#include "sim/air/air.h"

#include <gtest/gtest.h>

#include <random>

#include "drivers/core/wep/wep_cipher.h"
#include "sim/air/tests/air_fixture.h"

namespace {

using namespace air_test;
using sim::dot11::Address;

// The firmware contract's values written out here, not taken from the
// definitions the simulator and the driver share, so that a mistake in
// those still fails.
constexpr std::uint16_t kLinkConnected = 1;
constexpr std::uint16_t kLinkDisconnected = 2;
constexpr std::uint16_t kLinkOutOfRange = 4;
constexpr std::uint16_t kLinkInRange = 5;
// Values of the port status record, read back through record_word or byte by byte.
constexpr std::uint16_t kPortSearching = 2;
constexpr std::uint16_t kPortIbss = 3;
constexpr std::uint16_t kPortAssociated = 4;
// Receive descriptor status word for a body that begins with an RFC 1042 SNAP header; frames_test
// spells out the same word byte by byte.
constexpr std::uint16_t kReceivedRfc1042 = 0x2000;

const sim::Ipv4Address kStationIp = {192, 0, 2, 10};
const Bytes kKey = {0x01, 0x02, 0x03, 0x04, 0x05};
const Bytes kWrongKey = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E};

// Only the SSID, signal, last BSSID byte and privacy are set; everything else keeps the config's
// defaults. The last BSSID byte keeps apart access points that share an SSID. Privacy puts kKey in
// slot 0, so a station configured with kKey can talk to it and one with kWrongKey cannot.
sim::AccessPointConfig ap(std::string ssid, std::uint16_t signal, std::uint8_t last, bool privacy = false) {
  sim::AccessPointConfig c;
  c.ssid = std::move(ssid);
  c.signal = signal;
  c.bssid[5] = last;
  c.privacy = privacy;
  if (privacy) c.keys[0] = kKey;
  return c;
}

// The current BSSID record arrives as words; the first six bytes of its byte form are the address.
// value() throws if the firmware has no such record.
Address bssid_record(sim::MacFirmware& fw) {
  const Bytes b = core::words_to_bytes(fw.record(core::rid::kCurrentBssid).value());
  Address a{};
  std::copy_n(b.begin(), 6, a.begin());
  return a;
}

Address address_at(const Bytes& b, std::size_t at) {
  Address a{};
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), 6, a.begin());
  return a;
}

// The receive buffer is the descriptor followed by the body, and next_received has already cut it
// to the descriptor's length field, so everything past the descriptor is the payload.
Bytes payload_of(const Bytes& received) { return Bytes(received.begin() + core::frame_desc::kBytes, received.end()); }

// ---- association and link status

struct Association : AirFixture {
  // Two networks share KORALNET, with signals 40 and 70, while OTHER at 90 is the strongest
  // overall. Choosing by SSID and then by signal yields strong, and taking any network yields
  // other.
  sim::Air::Id weak = air.add_access_point(ap("KORALNET", 40, 1));
  sim::Air::Id strong = air.add_access_point(ap("KORALNET", 70, 2));
  sim::Air::Id other = air.add_access_point(ap("OTHER", 90, 3));
};

TEST_F(Association, JoinsTheStrongestNetworkOfItsSsidAndReportsConnected) {
  configure("KORALNET");
  enable();
  loop.run_for(20ms);
  EXPECT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkConnected});
  EXPECT_EQ(air.associated_ap(), strong);
  EXPECT_EQ(bssid_record(fw), air.access_point(strong).bssid);
  EXPECT_EQ(record_word(core::rid::kPortStatus), kPortAssociated);
  EXPECT_EQ(record_word(core::rid::kCurrentChannel), air.access_point(strong).channel);
  // Authentication and association went over the air first.
  std::vector<std::uint16_t> subtypes;
  for (const auto& f : air.frames()) subtypes.push_back(core::get_le16(f.bytes, 0));
  // The frame control words in order are authentication twice (0x00B0), then association request
  // (0x0000) and association response (0x0010). The station sends no data before them.
  EXPECT_EQ(subtypes, (std::vector<std::uint16_t>{0x00B0, 0x00B0, 0x0000, 0x0010}));
}

// What the driver reads after an association, byte for byte: the link status
// frame in the information buffer and the port status record.
TEST_F(Association, TheLinkStatusFrameAndThePortStatusRecordAreTheseBytes) {
  configure("KORALNET");
  enable();
  loop.run_for(20ms);
  ASSERT_TRUE(fw.event_status() & core::ev::kInformation);
  const Bytes info = fw.buffer(fw.information_buffer_id());
  ASSERT_GE(info.size(), 6u);
  // Length word 2 counts the type word and one data word, because next_info reads length minus one
  // words after the type. Next comes type 0xF200 in little-endian and code 1, connected.
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 6), (Bytes{0x02, 0x00, 0x00, 0xF2, 0x01, 0x00}));
  // The record is read by its plain id 0xFD40 rather than a core::rid name, so a wrong shared id
  // still fails. The six bytes are length 2, id 0xFD40 in little-endian, and value 4, associated.
  ASSERT_EQ(run(core::cmd::kReadRecord, 0xFD40) & core::kStatusFailureMask, 0);
  Bytes record;
  for (std::uint32_t i = 0; i < 6; ++i) record.push_back(fw.read_byte(0xFD40, i));
  EXPECT_EQ(record, (Bytes{0x02, 0x00, 0x40, 0xFD, 0x04, 0x00}));
}

// A long run keeps only the latest frames; the count of everything that went
// over the air stays exact, and the station's firmware keeps its own logs the
// same way.
TEST_F(Association, LogsKeepTheLatestEntriesAndCountEveryOne) {
  // The air keeps its last 3 frames and the firmware its last 2, while total() still counts every
  // entry.
  air.set_log_capacity(3);
  fw.set_log_capacity(2);
  configure("KORALNET");
  enable();
  loop.run_for(20ms);
  ASSERT_EQ(air.frames().total(), 4u) << "two authentication and two association frames";
  const auto& bssid = air.access_point(strong).bssid;
  // Each ARP request is answered by the host, so ten rounds put twenty more frames on the air: 4 +
  // 10 + 10 = 24 in total, of which only the newest 3 are kept.
  for (int i = 0; i < 10; ++i) {
    transmit(descriptor_frame(sim::arp_request(kStation, kStationIp, air.access_point(strong).host_ip), bssid));
    loop.run_for(10ms);  // the host's answer comes back over the air
  }
  EXPECT_EQ(air.frames().size(), 3u);
  EXPECT_EQ(air.frames().total(), 4u + 10 + 10);
  EXPECT_LT(air.frames()[0].at, air.frames()[2].at) << "oldest first";
  EXPECT_EQ(air.received_by_ap(strong).size(), 3u);
  EXPECT_EQ(air.received_by_ap(strong).total(), 10u);
  // The firmware's transmitted log totals 10, the driver's buffers alone; the authentication and
  // association frames are not in it.
  EXPECT_EQ(fw.transmitted().size(), 2u);
  EXPECT_EQ(fw.transmitted().total(), 10u);
  EXPECT_EQ(air.host_of(strong).arp_replies(), 10u);
}

TEST_F(Association, AnEmptyDesiredSsidTakesAnyNetwork) {
  // With this desired SSID the station joins other, the strongest of the three whatever its SSID.
  configure("any");
  enable();
  loop.run_for(20ms);
  EXPECT_EQ(air.associated_ap(), other);
}

TEST_F(Association, NoMatchingNetworkKeepsSearchingQuietly) {
  struct Case {
    const char* name;
    std::string ssid;
    std::uint16_t wep_flags;
  };
  // Two cases: an SSID no access point has, and WEP required (flags 1) while every network is
  // open. Each must stay searching for 3 s with no link frame. The disable at the end of each pass
  // lets the next pass configure and enable again from scratch.
  for (const Case& c : {Case{"unknown ssid", "NOSUCHNET", 0}, Case{"wep on, networks open", "KORALNET", 1}}) {
    SCOPED_TRACE(c.name);
    configure(c.ssid, c.wep_flags, {kKey});
    enable();
    loop.run_for(3s);
    EXPECT_EQ(air.associated_ap(), std::nullopt);
    EXPECT_TRUE(link_codes().empty());
    EXPECT_EQ(record_word(core::rid::kPortStatus), kPortSearching);
    run(core::cmd::kDisable);
  }
}

TEST_F(Association, LossAndReturnAreReportedWithTheirCodes) {
  configure("KORALNET");
  enable();
  loop.run_for(20ms);
  ASSERT_EQ(link_codes().size(), 1u);

  // Only the network the station is on matters: weak and other dropping out produce no code, so
  // the single out-of-range code comes from strong.
  air.set_in_range(weak, false);  // not ours: nothing happens
  air.set_in_range(other, false);
  air.set_in_range(strong, false);
  EXPECT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkOutOfRange});
  EXPECT_EQ(record_word(core::rid::kPortStatus), kPortSearching);
  // Both come back, and within 20 ms the station reports in range and is on strong again, not
  // weak.
  air.set_in_range(weak, true);
  air.set_in_range(strong, true);
  loop.run_for(20ms);
  EXPECT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkInRange});
  EXPECT_EQ(air.associated_ap(), strong);

  // Deauthentication reports disconnected at once, with no loop time passing. The station rejoins
  // and reports connected within 1100 ms.
  air.deauthenticate(strong);
  EXPECT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkDisconnected});
  loop.run_for(1100ms);
  EXPECT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkConnected});
}

TEST_F(Association, DisabledPortIsForgottenAndSendsNothing) {
  configure("KORALNET");
  enable();
  loop.run_for(20ms);
  // Drains the connected code so that the emptiness check after disable sees only what came later.
  link_codes();
  run(core::cmd::kDisable);
  EXPECT_EQ(air.associated_ap(), std::nullopt);
  loop.run_for(3s);
  EXPECT_TRUE(link_codes().empty());
}

// ---- scan results

TEST_F(Association, HostScanReportsEveryNetworkInBothFormats) {
  // Privacy and short preamble make the peer's capability word carry three bits, which the entry
  // check expects.
  sim::AdhocPeerConfig peer;
  peer.privacy = true;
  peer.short_preamble = true;
  air.add_peer(peer);
  // With weak out of range the scan holds strong, other and the peer: three entries, in that
  // order.
  air.set_in_range(weak, false);
  for (auto format : {sim::ScanFormat::Basic, sim::ScanFormat::WithRates}) {
    SCOPED_TRACE(format == sim::ScanFormat::Basic ? "basic" : "with rates");
    air.set_scan_format(format);
    configure("KORALNET");
    // Scan mode 3 is the host scan mode, in which the port scans but does not join, as the link
    // check below expects.
    write_record(core::word_record(core::rid::kScanMode, 3));
    enable();
    write_record(core::Record{core::rid::kScanRequest, {0xFFFF, 2}});
    loop.run_for(100ms);
    const auto info = next_info();
    ASSERT_TRUE(info);
    EXPECT_TRUE(link_codes().empty()) << "host scan mode does not join";
    const std::size_t entry = sim::scan_entry_words(format);
    EXPECT_EQ(info->type, format == sim::ScanFormat::Basic ? core::info::kScanResults : core::info::kScanResultsWithRates);
    // Length in words is the type word plus two head words (reason, count), then three entries. In
    // the basic format, where an entry is 31 words, that is 3 + 93 = 96.
    ASSERT_EQ(info->length, 3 + 3 * entry) << "two access points in range and the peer";
    const Bytes b = core::words_to_bytes(info->words);
    // Entries start 4 bytes into the words, after the two head words; entry i spans entry*2 bytes.
    auto entry_at = [&](std::size_t i) { return Bytes(b.begin() + 4 + i * entry * 2, b.begin() + 4 + (i + 1) * entry * 2); };
    const Bytes strong_entry = entry_at(0), peer_entry = entry_at(2);
    // Entry offsets: channel 0, signal 4, BSSID 6, capability 14, SSID length 16, SSID from 18,
    // rates from 50. So strong shows channel 6, signal 70, an 8-byte SSID and a first rate of
    // 0x82.
    EXPECT_EQ(core::get_le16(strong_entry, 0), 6);
    EXPECT_EQ(core::get_le16(strong_entry, 4), 70);
    EXPECT_EQ(address_at(strong_entry, 6), air.access_point(strong).bssid);
    EXPECT_EQ(core::get_le16(strong_entry, 14), sim::dot11::cap::kEss);
    EXPECT_EQ(core::get_le16(strong_entry, 16), 8);
    EXPECT_EQ(std::string(strong_entry.begin() + 18, strong_entry.begin() + 26), "KORALNET");
    EXPECT_EQ(strong_entry[50], 0x82);
    EXPECT_EQ(core::get_le16(peer_entry, 14),
              sim::dot11::cap::kIbss | sim::dot11::cap::kPrivacy | sim::dot11::cap::kShortPreamble);
    EXPECT_EQ(address_at(peer_entry, 6), peer.bssid);
    run(core::cmd::kDisable);
  }
}

// ---- data both ways

struct Traffic : AirFixture {
  // Same signal for both; only the second needs WEP, with kKey in slot 0.
  sim::Air::Id open_ap = air.add_access_point(ap("KORALNET", 60, 1));
  sim::Air::Id wep_ap = air.add_access_point(ap("KORALWEP", 60, 2, true));

  void associate(const std::string& ssid, std::uint16_t wep_flags = 0, const Bytes& key = kKey) {
    configure(ssid, wep_flags, {key});
    enable();
    loop.run_for(20ms);
    ASSERT_EQ(link_codes(), std::vector<std::uint16_t>{kLinkConnected});
  }
  void send(const sim::EthernetFrame& eth, std::uint16_t frame_control = 0x0108) {
    // Dereferences associated_ap(), so it may only be called while the station is associated.
    transmit(descriptor_frame(eth, air.access_point(*air.associated_ap()).bssid, frame_control));
  }
  sim::EthernetFrame arp_to(sim::Air::Id id) { return sim::arp_request(kStation, kStationIp, air.access_point(id).host_ip); }
};

TEST_F(Traffic, ArpAndPingThroughTheAccessPointComeBack) {
  associate("KORALNET");
  send(arp_to(open_ap));
  loop.run_for(10ms);
  auto reply = next_received();
  ASSERT_TRUE(reply);
  const auto& config = air.access_point(open_ap);
  // A reply from the DS (0x0208) carries the station as address 1, the BSSID as 2 and the host MAC
  // as 3; the 802.3 destination and source follow at 46 and 52.
  EXPECT_EQ(core::get_le16(*reply, 0), kReceivedRfc1042);
  EXPECT_EQ(core::get_le16(*reply, 14), 0x0208) << "data, from the distribution system";
  EXPECT_EQ(address_at(*reply, 18), kStation);
  EXPECT_EQ(address_at(*reply, 24), config.bssid);
  EXPECT_EQ(address_at(*reply, 30), config.host_mac);
  EXPECT_EQ(address_at(*reply, 46), kStation);
  EXPECT_EQ(address_at(*reply, 52), config.host_mac);
  const auto eth = sim::from_llc_body(kStation, config.host_mac, payload_of(*reply));
  EXPECT_EQ(eth.type_or_length, sim::ethertype::kArp);
  // The ARP opcode is bytes 6 and 7 in network order; read in little-endian, opcode 2 gives
  // 0x0200.
  EXPECT_EQ(core::get_le16(Bytes(eth.payload.begin() + 6, eth.payload.begin() + 8), 0), 0x0200) << "ARP reply";

  const Bytes data = {1, 2, 3, 4, 5, 6, 7};
  send(sim::echo_request(kStation, kStationIp, config.host_mac, config.host_ip, 0x77, 1, data));
  loop.run_for(10ms);
  reply = next_received();
  ASSERT_TRUE(reply);
  const auto echo = sim::from_llc_body(kStation, config.host_mac, payload_of(*reply));
  ASSERT_EQ(echo.type_or_length, sim::ethertype::kIpv4);
  // 20-byte IPv4 header, 8-byte ICMP header and the 7 data bytes: 35.
  ASSERT_EQ(echo.payload.size(), 20u + 8 + data.size());
  EXPECT_EQ(echo.payload[20], 0) << "echo reply";
  EXPECT_EQ(Bytes(echo.payload.end() - 7, echo.payload.end()), data);
  EXPECT_EQ(air.host_of(open_ap).echo_replies(), 1u);

  // The ARP request counts as multicast and the echo request as unicast; both replies arrive as
  // unicast.
  EXPECT_EQ(fw.statistics()[sim::stat::kTxMulticastFrames], 1);
  EXPECT_EQ(fw.statistics()[sim::stat::kTxUnicastFrames], 1);
  EXPECT_EQ(fw.statistics()[sim::stat::kRxUnicastFrames], 2);
}

TEST_F(Traffic, FirmwareSealsAndOpensWhenTheDriverLeavesWepToIt) {
  // WEP flags 1 without the driver-side bit: the firmware seals on transmit and opens on receive.
  // 0x4108 is a to-DS data frame with the protected bit 0x4000.
  associate("KORALWEP", 0x0001);
  send(arp_to(wep_ap), 0x4108);
  loop.run_for(10ms);
  ASSERT_EQ(air.received_by_ap(wep_ap).size(), 1u);
  EXPECT_TRUE(air.received_by_ap(wep_ap)[0].was_encrypted);
  EXPECT_EQ(air.received_by_ap(wep_ap)[0].frame.type_or_length, sim::ethertype::kArp);
  // On the air: the IV header, then no plain SNAP header.
  const Bytes& sent = air.frames()[4].bytes;
  ASSERT_GT(sent.size(), 24u + 8);
  EXPECT_EQ(core::get_le16(sent, 0), 0x4108);
  // Byte 28 is the first body byte past the 4-byte IV; a plain body would have 0xAA there.
  EXPECT_NE(sent[24 + 4], 0xAA);

  auto reply = next_received();
  ASSERT_TRUE(reply);
  EXPECT_EQ(core::get_le16(*reply, 14), 0x0208) << "opened by the firmware";
  EXPECT_EQ(core::get_le16(*reply, 0), kReceivedRfc1042);
  EXPECT_EQ(sim::snap_type(payload_of(*reply)), sim::ethertype::kArp);
}

TEST_F(Traffic, DecryptInDriverLeavesTheSealedBodyForTheDriver) {
  // 0x0080 leaves decryption to the driver: the reply keeps the protected bit (0x4208), and status
  // 0 shows no SNAP header was seen in the sealed body.
  associate("KORALWEP", 0x0001 | 0x0080);
  send(arp_to(wep_ap), 0x4108);
  loop.run_for(10ms);
  auto reply = next_received();
  ASSERT_TRUE(reply);
  EXPECT_EQ(core::get_le16(*reply, 14), 0x4208);
  EXPECT_EQ(core::get_le16(*reply, 0), 0);
  Bytes body = payload_of(*reply);
  core::WepKeySlots slots;
  slots.install(0, kKey);
  core::Rc4ScheduleCache cache;
  // The test opens the body with its own key slot. The plaintext starts after the 4-byte IV and is
  // plaintext_bytes long.
  const auto opened = core::wep_decrypt(cache, slots, kKey.size(), body);
  ASSERT_EQ(opened.status, core::WepDecryptStatus::ok);
  EXPECT_EQ(sim::snap_type(std::span(body).subspan(4, opened.plaintext_bytes)), sim::ethertype::kArp);
}

TEST_F(Traffic, WhatTheReceiverCannotOpenOrWillNotTakeIsDropped) {
  // The station seals with kWrongKey while the access point holds kKey, so the access point cannot
  // open the frame. The counters change at once, with no loop time.
  associate("KORALWEP", 0x0001, kWrongKey);
  send(arp_to(wep_ap), 0x4108);
  EXPECT_EQ(air.counters().wep_failures, 1u);
  // Without the protected bit, the privacy access point refuses the plain ARP.
  send(arp_to(wep_ap));
  EXPECT_EQ(air.counters().refused_unencrypted, 1u);
  EXPECT_TRUE(air.received_by_ap(wep_ap).empty());

  // Only EAPOL is taken unencrypted by a privacy network.
  sim::EthernetFrame eapol{air.access_point(wep_ap).bssid, kStation, sim::ethertype::kEapol, {1, 0, 0, 5, 1, 2, 3, 4, 5}};
  send(eapol);
  ASSERT_EQ(air.received_by_ap(wep_ap).size(), 1u) << "EAPOL passes in the clear";
  EXPECT_FALSE(air.received_by_ap(wep_ap)[0].was_encrypted);
  EXPECT_EQ(air.received_by_ap(wep_ap)[0].frame.payload, eapol.payload);
}

TEST_F(Traffic, FramesForNoOneOrWhileDisabledGoNowhere) {
  associate("KORALNET");
  // Two frames reach no one: one aimed at the BSSID the station is not on, and one without the
  // to-DS bit (0x0008).
  transmit(descriptor_frame(arp_to(open_ap), air.access_point(wep_ap).bssid));  // another BSSID
  send(arp_to(open_ap), 0x0008);                                                // not to the DS
  EXPECT_EQ(air.counters().unaddressed, 2u);
  // After disable, even a well-formed frame to the old cell finds no one, and nothing comes back.
  run(core::cmd::kDisable);
  // Disabled, the station is associated with no one: aim at the cell it left.
  transmit(descriptor_frame(arp_to(open_ap), air.access_point(open_ap).bssid, 0x0108));
  loop.run_for(10ms);
  EXPECT_TRUE(air.received_by_ap(open_ap).empty());
  EXPECT_FALSE(next_received());
}

// ---- ad hoc

TEST_F(AirFixture, AdhocStationJoinsThePeersCellAndTalksToIt) {
  sim::AdhocPeerConfig peer;
  const auto id = air.add_peer(peer);
  // Port type 3 with the peer's SSID and channel; enable takes on the peer's BSSID and the IBSS
  // status at once, with no loop time.
  configure(peer.ssid, 0, {}, 3);
  write_record(core::word_record(core::rid::kOwnChannel, peer.channel));
  enable();
  EXPECT_EQ(bssid_record(fw), peer.bssid);
  EXPECT_EQ(record_word(core::rid::kPortStatus), kPortIbss);

  // Ad hoc addressing with no DS bits: address 1 is the destination (broadcast here, the ARP
  // target), 2 the source, and 3 the BSSID. The two copies overwrite the places descriptor_frame
  // uses for an infrastructure frame.
  Bytes frame = descriptor_frame(sim::arp_request(kStation, kStationIp, peer.ip), peer.bssid, 0x0008);
  std::copy(sim::dot11::kBroadcast.begin(), sim::dot11::kBroadcast.end(), frame.begin() + 18);
  std::copy(peer.bssid.begin(), peer.bssid.end(), frame.begin() + 30);
  transmit(frame);
  loop.run_for(10ms);
  ASSERT_EQ(air.received_by_peer(id).size(), 1u);
  auto reply = next_received();
  ASSERT_TRUE(reply);
  EXPECT_EQ(core::get_le16(*reply, 14), 0x0008);
  EXPECT_EQ(address_at(*reply, 24), peer.address);
  EXPECT_EQ(address_at(*reply, 30), peer.bssid);
}

TEST_F(AirFixture, CellRunByTheHostHearsItsPeersBeacons) {
  sim::AdhocPeerConfig peer;
  air.add_peer(peer);
  // Port type 4 with the peer's BSSID written as the IBSS BSSID; over 250 ms exactly two beacons
  // from the peer come through.
  configure(peer.ssid, 0, {}, 4);
  write_record(core::bytes_record(core::rid::kIbssBssid, peer.bssid));
  enable();
  loop.run_for(250ms);
  int beacons = 0;
  while (auto f = next_received()) {
    EXPECT_EQ(core::get_le16(*f, 14), 0x0080);
    EXPECT_EQ(address_at(*f, 24), peer.address);
    const Bytes body = payload_of(*f);
    // Beacon body: an 8-byte timestamp, then the interval, the capability at 10, and the SSID
    // element, whose text starts at 14.
    ASSERT_GT(body.size(), 14u + peer.ssid.size());
    EXPECT_EQ(core::get_le16(body, 10) & sim::dot11::cap::kIbss, sim::dot11::cap::kIbss);
    EXPECT_EQ(std::string(body.begin() + 14, body.begin() + 14 + static_cast<std::ptrdiff_t>(peer.ssid.size())), peer.ssid);
    ++beacons;
  }
  EXPECT_EQ(beacons, 2);
}

// ---- untrusted input

TEST_F(Traffic, MalformedTransmitBuffersAreCountedNotFollowed) {
  associate("KORALNET");
  // 0xFFFF claims far more payload than the buffer holds, and 0x0080 puts a management frame in a
  // transmit buffer. Both are counted as malformed without being sent.
  Bytes too_long = descriptor_frame(arp_to(open_ap), air.access_point(open_ap).bssid);
  core::put_le16(too_long, 44, 0xFFFF);
  Bytes management = descriptor_frame(arp_to(open_ap), air.access_point(open_ap).bssid, 0x0080);
  transmit(too_long);
  transmit(management);
  EXPECT_EQ(air.counters().malformed, 2u);

  // Whatever lands in a transmit buffer, the air survives it.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    // Junk of 0 to 199 bytes; on odd rounds a buffer longer than 15 bytes gets 0x08 at descriptor
    // offset 14, so it looks like a data frame.
    Bytes junk(random() % 200);
    for (auto& b : junk) b = static_cast<std::uint8_t>(random());
    if (junk.size() > 15 && i % 2) junk[14] = 0x08;  // often a data frame
    transmit(junk);
    // At least 24 bytes, so parse yields a frame and value() holds. Every third one carries the
    // station's address as address 1, so it is meant for the station.
    Bytes heard(24 + junk.size());
    for (auto& b : heard) b = static_cast<std::uint8_t>(random());
    if (i % 3 == 0) std::copy(kStation.begin(), kStation.end(), heard.begin() + 4);
    air.hear(sim::dot11::Frame::parse(heard).value());
    // Drains the receive buffers each round so deliveries do not pile up.
    while (next_received()) {
    }
  }
  loop.run_for(50ms);
  // 302 matches the 300 junk transmits plus the two malformed buffers above.
  EXPECT_EQ(air.counters().station_frames, 302u);
}

}  // namespace
