/*
 * Checks what PcapWriter produces, against the air's own frame log and, when tshark is installed,
 * a packet analyser. It also checks that a writer over a memory stream gives the same bytes as one
 * over a file. Capture's SetUp runs the whole exchange before each test and flushes the writer,
 * and TearDown deletes the file: WEP association, an ARP and a ping sealed by the firmware, then
 * beacons. The stream tests build writers of their own and trace times before the start and frames
 * longer than the snap length.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/air/pcap_writer.h"
#include "platform/testing/command_output.h"
#include "platform/testing/scratch_dir.h"
#include "platform/bytes/byte_order.h"
#include "sim/air/tests/air_fixture.h"

namespace {

using namespace air_test;

const sim::Ipv4Address kStationIp = {192, 0, 2, 10};
const Bytes kKey = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B};

using platform::get_le32;

// The whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An associated station pings the host behind a WEP access point; the
// firmware seals and opens the frames.
struct Capture : AirFixture {
  koral_testing::ScratchDir scratch;
  std::string path = (scratch / "air.pcap").string();
  // Start time 1000 s: loop time t microseconds is written as 1000 + t / 1000000 seconds, with the
  // rest as microseconds.
  sim::PcapWriter writer{path, 1000};
  sim::Air::Id ap_id;

  void SetUp() override {
    ASSERT_TRUE(writer.ok());
    sim::AccessPointConfig config;
    config.privacy = true;
    config.keys[0] = kKey;
    ap_id = air.add_access_point(config);
    // Capture starts before enable, so the association frames are in the file too.
    air.capture_to(&writer);
    configure(config.ssid, 0x0001, {kKey});
    enable();
    loop.run_for(20ms);
    ASSERT_EQ(air.associated_ap(), ap_id);
    const auto& ap = air.access_point(ap_id);
    const Bytes data = {'k', 'o', 'r', 'a', 'l'};
    transmit(descriptor_frame(sim::arp_request(kStation, kStationIp, ap.host_ip), ap.bssid, 0x4108));
    transmit(descriptor_frame(sim::echo_request(kStation, kStationIp, ap.host_mac, ap.host_ip, 9, 1, data), ap.bssid, 0x4108));
    loop.run_for(250ms);  // and a few beacons
    // Without the flush, read_file could see a file that stops short of the last records.
    ASSERT_TRUE(writer.flush());
  }
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(Capture, FileHoldsEveryFrameOfTheAirInOrderWithItsTime) {
  const Bytes file = read_file(path);
  ASSERT_GE(file.size(), sim::kPcapFileHeaderBytes);
  // File header: magic, version 2.4, snap length 65535 at 16, link type 105 at 20.
  EXPECT_EQ(get_le32(file, 0), 0xA1B2C3D4u);
  EXPECT_EQ(core::get_le16(file, 4), 2);
  EXPECT_EQ(core::get_le16(file, 6), 4);
  EXPECT_EQ(get_le32(file, 16), 65535u);
  EXPECT_EQ(get_le32(file, 20), 105u) << "IEEE 802.11";

  std::size_t at = sim::kPcapFileHeaderBytes;
  std::size_t index = 0;
  const auto& frames = air.frames();
  while (at + sim::kPcapRecordHeaderBytes <= file.size()) {
    ASSERT_LT(index, frames.size());
    // Takes off the 1000 s start and rebuilds loop microseconds; seconds 1000 with 20500
    // microseconds gives 20500.
    const std::uint64_t micros = std::uint64_t{get_le32(file, at) - 1000} * 1000000 + get_le32(file, at + 4);
    const std::uint32_t length = get_le32(file, at + 8);
    // No frame here is longer than the snap length, so the kept length equals the real length.
    EXPECT_EQ(get_le32(file, at + 12), length);
    EXPECT_EQ(micros, static_cast<std::uint64_t>(frames[index].at.count()));
    ASSERT_LE(at + sim::kPcapRecordHeaderBytes + length, file.size());
    const Bytes frame(file.begin() + static_cast<std::ptrdiff_t>(at + sim::kPcapRecordHeaderBytes),
                      file.begin() + static_cast<std::ptrdiff_t>(at + sim::kPcapRecordHeaderBytes + length));
    EXPECT_EQ(frame, frames[index].bytes) << "frame " << index;
    at += sim::kPcapRecordHeaderBytes + length;
    ++index;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(index, frames.size());
  EXPECT_EQ(writer.frames(), frames.size());
  // Four association frames, two requests with two replies, and at least two beacons.
  EXPECT_GE(index, 4u + 4 + 2);  // association, two exchanges, beacons
}

// The capture is for a standard packet analyser: it must read the frames and,
// given the key, open them.
TEST_F(Capture, PacketAnalyserReadsAndDecryptsTheFrames) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tshark on this machine";
  const std::string base = "tshark -n -r '" + path + "' ";
  const std::string without_key = koral_testing::command_output(base + "-Y icmp -T fields -e icmp.type 2>/dev/null");
  // Without the key the sealed frames yield no ICMP fields at all.
  EXPECT_EQ(without_key, "") << "sealed frames show no ICMP without the key";

  // The WEP key entry is kKey in hex, {0x0F, 0x1E, 0x2D, 0x3C, 0x4B} written as 0f1e2d3c4b.
  const std::string keyed = base + "-o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"wep\",\"0f1e2d3c4b\"' ";
  // Type 8, the request, then type 0, the reply, each carrying the five data bytes in hex. Then
  // ARP opcode 1 asking for the host's address and opcode 2 answering the station at 192.0.2.10.
  EXPECT_EQ(koral_testing::command_output(keyed + "-Y icmp -T fields -e icmp.type -e data.data 2>/dev/null"),
            "8\t6b6f72616c\n0\t6b6f72616c\n");
  EXPECT_EQ(koral_testing::command_output(keyed + "-Y arp -T fields -e arp.opcode -e arp.dst.proto_ipv4 2>/dev/null"),
            "1\t192.0.2.1\n2\t192.0.2.10\n");
  // Some versions print the SSID as text, others as its bytes in hex.
  const std::string ssids = koral_testing::command_output(base + "-Y 'wlan.fc.type_subtype == 0x0008' -T fields -e wlan.ssid 2>/dev/null | sort -u");
  EXPECT_TRUE(ssids == "KORALNET\n" || ssids == "4b4f52414c4e4554\n") << ssids;
}

// The writer over a stream it is handed (a memory stream here) produces the
// very bytes it writes to a file: frames cut to the snap length with their
// real length kept, times before the start written as the start.
TEST(PcapStream, AMemoryStreamGetsTheFileBytes) {
  struct Frame {
    std::int64_t micros;
    std::size_t size;
  };
  // Frames at 2.500001 s (24 bytes), at -5 µs (empty), at 7 µs (100 bytes over the snap length),
  // and at 3 s (1 byte).
  const Frame frames[] = {{2'500'001, 24}, {-5, 0}, {7, sim::kPcapSnapLength + 100}, {3'000'000, 1}};
  auto write_all = [&](sim::PcapWriter& w) {
    for (const Frame& f : frames) {
      Bytes bytes(f.size);
      // Bytes depend on the size as well as the index, so frames of different sizes differ.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + f.size);
      ASSERT_TRUE(w.write(platform::TimePoint(std::chrono::microseconds(f.micros)), bytes));
    }
    ASSERT_TRUE(w.flush());
  };
  koral_testing::ScratchDir scratch;
  const std::string path = (scratch / "file.pcap").string();
  {
    sim::PcapWriter file_writer(path, 40);
    write_all(file_writer);
  }
  char* memory = nullptr;
  std::size_t memory_size = 0;
  {
    // open_memstream sets memory and memory_size when the stream is flushed or closed; the writer
    // closes it at the end of this scope.
    sim::PcapWriter stream_writer(::open_memstream(&memory, &memory_size), 40);
    ASSERT_TRUE(stream_writer.ok());
    write_all(stream_writer);
  }
  const Bytes streamed(memory, memory + memory_size);
  // open_memstream's buffer is malloc'd, so free releases it.
  std::free(memory);
  const Bytes file = read_file(path);
  EXPECT_EQ(streamed, file);

  // 24 + 4 × 16 + 24 + 0 + 65535 + 1 = 65648 bytes.
  ASSERT_EQ(file.size(), sim::kPcapFileHeaderBytes + 4 * sim::kPcapRecordHeaderBytes + 24 + 0 +
                             sim::kPcapSnapLength + 1);
  std::size_t at = sim::kPcapFileHeaderBytes;
  // Start 40: 2.500001 s gives 42 s and 500001 µs; -5 µs is written as the start, 40 s and 0 µs; 7
  // µs keeps 65535 bytes with real length 65635; 3 s gives 43 s.
  const std::uint32_t expected[4][4] = {{42, 500001, 24, 24},
                                        {40, 0, 0, 0},
                                        {40, 7, sim::kPcapSnapLength, sim::kPcapSnapLength + 100},
                                        {43, 0, 1, 1}};
  for (const auto& e : expected) {
    EXPECT_EQ(get_le32(file, at), e[0]) << "seconds at " << at;
    EXPECT_EQ(get_le32(file, at + 4), e[1]) << "microseconds at " << at;
    EXPECT_EQ(get_le32(file, at + 8), e[2]) << "kept length at " << at;
    EXPECT_EQ(get_le32(file, at + 12), e[3]) << "real length at " << at;
    // Advances by the kept length, the bytes actually in the file.
    at += sim::kPcapRecordHeaderBytes + e[2];
  }
}

TEST(PcapStream, NoStreamIsAFailedOpen) {
  // A null stream leaves the writer not ok, and write and flush both return false.
  sim::PcapWriter writer(static_cast<std::FILE*>(nullptr));
  EXPECT_FALSE(writer.ok());
  const Bytes frame(10, 1);
  EXPECT_FALSE(writer.write(platform::TimePoint{}, frame));
  EXPECT_FALSE(writer.flush());
}

}  // namespace
