/*
 * Unit tests of the frame helpers against bytes written out by hand: SNAP bodies in both
 * directions, the bounds of a transmit descriptor, the layout of receive buffers and scan results,
 * the IP host's ARP and echo answers, and the internet checksum. Each expected byte array spells
 * out the layout field by field, so a shift in any offset fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drivers/core/hw/config_record.h"
#include "sim/mac/ethernet.h"
#include "sim/mac/firmware_frames.h"
#include "sim/air/ip_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::dot11::Address;

const Address kA = {0x02, 0, 0, 0, 0, 0x0A};
const Address kB = {0x02, 0, 0, 0, 0, 0x0B};

TEST(LlcBody, EthernetTypesTravelBehindTheirSnapHeader) {
  struct Case {
    std::uint16_t type;
    Bytes head;
  };
  // The last two types travel behind the tunnel header, which ends 0xF8; the others take the RFC
  // 1042 header of three zero bytes.
  const Bytes rfc1042 = {0xAA, 0xAA, 0x03, 0, 0, 0}, tunnel = {0xAA, 0xAA, 0x03, 0, 0, 0xF8};
  for (const Case& c : {Case{0x0800, rfc1042}, Case{0x0806, rfc1042}, Case{0x888E, rfc1042}, Case{0x8137, tunnel},
                        Case{0x80F3, tunnel}}) {
    SCOPED_TRACE(c.type);
    const sim::EthernetFrame eth{kA, kB, c.type, {1, 2, 3}};
    Bytes expected = c.head;
    expected.insert(expected.end(), {static_cast<std::uint8_t>(c.type >> 8), static_cast<std::uint8_t>(c.type), 1, 2, 3});
    EXPECT_EQ(sim::llc_body(eth), expected);
    const auto back = sim::from_llc_body(kA, kB, expected);
    EXPECT_EQ(back.type_or_length, c.type);
    EXPECT_EQ(back.payload, (Bytes{1, 2, 3}));
  }
}

TEST(LlcBody, SnapLessBodiesAndBridgedIpxStay8023) {
  // type_or_length 4 is the payload's length, an 802.3 frame, so the body is the payload as it
  // stands.
  const sim::EthernetFrame raw{kA, kB, 4, {0xE0, 0xE0, 0x03, 0x42}};
  EXPECT_EQ(sim::llc_body(raw), raw.payload);
  // An RFC 1042 header carrying 0x8137 is not turned back into that type: the whole 9-byte body
  // stays an 802.3 frame of length 9.
  const Bytes bridged_ipx = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x81, 0x37, 9};
  for (const Bytes& body : {raw.payload, bridged_ipx}) {
    const auto eth = sim::from_llc_body(kA, kB, body);
    EXPECT_EQ(eth.type_or_length, body.size());
    EXPECT_EQ(eth.payload, body);
  }
}

TEST(TransmitDescriptor, LengthsThatDoNotHoldAreRefused) {
  // The descriptor is 60 bytes, so the length at 44 may be at most 70 - 60 = 10; 11 runs one byte
  // over. 59 bytes cannot hold the descriptor itself.
  Bytes buffer(70, 0);
  buffer[44] = 10;
  ASSERT_TRUE(sim::parse_transmit(buffer));
  EXPECT_EQ(sim::parse_transmit(buffer)->payload.size(), 10u);
  buffer[44] = 11;
  EXPECT_FALSE(sim::parse_transmit(buffer));
  EXPECT_FALSE(sim::parse_transmit(Bytes(59, 0)));
}

// ---- the bytes the firmware hands the driver, written out by hand

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

TEST(FirmwareBytes, AReceiveBufferIsTheDescriptorThenThePayload) {
  sim::dot11::Frame frame;
  frame.frame_control = 0x0208;
  frame.duration = 0x0102;
  frame.addr1 = kA;
  frame.addr2 = kB;
  frame.addr3 = {0x02, 0, 0, 0, 0, 0x0C};
  frame.sequence = 0x0350;
  frame.body = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x06, 0x11};
  const Bytes want = Bytes{0x00, 0x20} + zeros(12) +        // status: RFC 1042 header; reserved
                     Bytes{0x08, 0x02, 0x02, 0x01} +        // frame control, duration
                     Bytes{0x02, 0, 0, 0, 0, 0x0A} +        // address 1
                     Bytes{0x02, 0, 0, 0, 0, 0x0B} +        // address 2
                     Bytes{0x02, 0, 0, 0, 0, 0x0C} +        // address 3
                     Bytes{0x50, 0x03} + zeros(6) +         // sequence control, address 4
                     Bytes{0x09, 0x00} +                    // data length
                     Bytes{0x02, 0, 0, 0, 0, 0x0A} +        // destination
                     Bytes{0x02, 0, 0, 0, 0, 0x0C} +        // source
                     Bytes{0x00, 0x09} +                    // length, big-endian
                     Bytes{0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x06, 0x11};
  // 60 descriptor bytes plus the nine body bytes.
  ASSERT_EQ(want.size(), 69u);
  // Status and both 802.3 addresses are passed in: kA as destination and address 3 as source.
  EXPECT_EQ(sim::receive_buffer(0x2000, frame, kA, frame.addr3), want);
}

TEST(FirmwareBytes, ScanResultsAreAHeadThenEntriesOfTheirFormatsLength) {
  sim::ScanEntry entry;
  entry.channel = 6;
  entry.noise = 0x0A;
  entry.signal = 0x46;
  entry.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  entry.beacon_interval = 100;
  entry.capability = 0x0011;
  entry.ssid = "lab";
  entry.rates = {0x82, 0x84, 0x0B, 0x16};
  entry.atim_window = 3;
  const Bytes head = {0x00, 0x00, 0x01, 0x00};  // after the type word: reason 0, one entry
  const Bytes common = Bytes{0x06, 0x00, 0x0A, 0x00, 0x46, 0x00} +  // channel, noise, signal
                       Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55} +  // BSSID
                       Bytes{0x64, 0x00, 0x11, 0x00, 0x03, 0x00} +  // beacon interval, capability, SSID length
                       Bytes{'l', 'a', 'b'} + zeros(29) +           // SSID, 32 bytes
                       Bytes{0x82, 0x84, 0x0B, 0x16} + zeros(8);    // rates from byte 50, to byte 62
  struct Case {
    sim::ScanFormat format;
    Bytes want;
  };
  for (const Case& c : {Case{sim::ScanFormat::Basic, head + common},
                        Case{sim::ScanFormat::WithRates, head + common + Bytes{0x03, 0x00}}}) {  // ATIM window
    SCOPED_TRACE(c.want.size());
    const sim::ScanEntry entries[] = {entry};
    EXPECT_EQ(core::words_to_bytes(sim::scan_results_words(c.format, entries)), c.want);
  }
}

struct Host : ::testing::Test {
  sim::IpHost host{kB, {192, 0, 2, 1}};
  const sim::Ipv4Address me = {192, 0, 2, 10};
};

TEST_F(Host, AnswersArpForItsOwnAddressOnly) {
  // Payload offsets: opcode low byte at 7, sender MAC 8 to 13, sender IP 14 to 17, target MAC 18
  // to 23, target IP 24 to 27.
  const auto reply = host.answer(sim::arp_request(kA, me, {192, 0, 2, 1}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->destination, kA);
  EXPECT_EQ(reply->source, kB);
  const Bytes& p = reply->payload;
  EXPECT_EQ(p[7], 2);
  EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 14), Bytes(kB.begin(), kB.end()));
  EXPECT_EQ(Bytes(p.begin() + 14, p.begin() + 18), (Bytes{192, 0, 2, 1}));
  EXPECT_EQ(Bytes(p.begin() + 18, p.begin() + 24), Bytes(kA.begin(), kA.end()));
  EXPECT_EQ(Bytes(p.begin() + 24, p.begin() + 28), (Bytes{192, 0, 2, 10}));
  EXPECT_FALSE(host.answer(sim::arp_request(kA, me, {192, 0, 2, 2})));
  auto truncated = sim::arp_request(kA, me, {192, 0, 2, 1});
  // 27 bytes, one short of a full ARP body, gets no answer.
  truncated.payload.resize(27);
  EXPECT_FALSE(host.answer(truncated));
}

// RFC 1071's worked example, then odd lengths and a run long enough for the
// word-wide sum, against the sum taken one 16-bit word at a time.
TEST(InternetChecksum, MatchesTheRfcExampleAndAWordAtATimeSum) {
  EXPECT_EQ(sim::internet_checksum(Bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}), 0x220D);
  // An empty input sums to 0, whose complement is 0xFFFF.
  EXPECT_EQ(sim::internet_checksum(Bytes{}), 0xFFFF);
  Bytes data(1501);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t n : {1u, 3u, 5u, 6u, 7u, 1400u, 1501u}) {
    std::uint32_t sum = 0;
    // Reference sum: big-endian 16-bit words with a zero pad after an odd last byte, carries
    // folded back in, then complemented. The lengths cover odd, even and long runs.
    for (std::size_t i = 0; i < n; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | (i + 1 < n ? data[i + 1] : 0));
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sim::internet_checksum(std::span(data).first(n)), static_cast<std::uint16_t>(~sum)) << n;
  }
}

TEST_F(Host, EchoReplyMirrorsTheRequestWithValidChecksums) {
  const Bytes data = {9, 8, 7};
  const auto request = sim::echo_request(kA, me, kB, host.ip(), 0x1234, 5, data);
  const auto reply = host.answer(request);
  ASSERT_TRUE(reply);
  const Bytes& p = reply->payload;
  ASSERT_EQ(p.size(), 20u + 8 + 3);
  // A correct header summed together with its own checksum gives 0, as does the ICMP part.
  EXPECT_EQ(sim::internet_checksum(std::span(p).first(20)), 0);
  EXPECT_EQ(sim::internet_checksum(std::span(p).subspan(20)), 0);
  EXPECT_EQ(p[20], 0);
  EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), (Bytes{192, 0, 2, 1}));
  EXPECT_EQ(Bytes(p.begin() + 16, p.begin() + 20), (Bytes{192, 0, 2, 10}));
  // From byte 24: identifier 0x1234, sequence 5, then the data, all mirrored from the request.
  EXPECT_EQ(Bytes(p.begin() + 24, p.end()), (Bytes{0x12, 0x34, 0, 5, 9, 8, 7}));
}

TEST_F(Host, MalformedIpIsIgnored) {
  const auto good = sim::echo_request(kA, me, kB, host.ip(), 1, 1, Bytes{1});
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  for (const Case& c : {Case{"header checksum", 10, 0x00}, Case{"icmp checksum", 22, 0x00},
                        Case{"total length beyond frame", 3, 0xFF}, Case{"header length too small", 0, 0x01},
                        Case{"not icmp", 9, 17}}) {
    SCOPED_TRACE(c.name);
    auto bad = good;
    // A value XORs into the byte, and 0 stands for 0xFF. The IHL nibble goes from 5 to 4 (16
    // bytes, under 20), and protocol 1 becomes 16.
    bad.payload[c.at] = static_cast<std::uint8_t>(bad.payload[c.at] ^ (c.value ? c.value : 0xFF));
    // Every fault but the checksum ones comes with a header checksum that holds.
    if (c.at != 10 && c.at < 20) {
      // The checksum field is zeroed before summing over IHL × 4 bytes, which is 16 in the
      // short-header case.
      bad.payload[10] = bad.payload[11] = 0;
      const std::uint16_t sum = sim::internet_checksum(std::span(bad.payload).first((bad.payload[0] & 0x0F) * 4u));
      bad.payload[10] = static_cast<std::uint8_t>(sum >> 8);
      bad.payload[11] = static_cast<std::uint8_t>(sum);
    }
    EXPECT_FALSE(host.answer(bad));
  }
  auto short_frame = good;
  // 19 bytes cannot hold even a minimal 20-byte IPv4 header.
  short_frame.payload.resize(19);
  EXPECT_FALSE(host.answer(short_frame));
}

}  // namespace
