/*
 * Tests the one-line device description that the simulator reads: an IPv4 address first, then
 * space-separated key=value items, with faults given as colon-separated fields. parse_device
 * returns nothing and sets an error for any malformed item, complete fills in fields that were
 * left out, and parse_device_list applies the same rules line by line, skipping comments and blank
 * lines and naming the failing line.
 */
#include "sim/ap/device_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceText, ReadsEveryItem) {
  std::string error;
  const auto setup = sim::parse_device(
      "127.9.1.2 type=slave ssid=lobby,channel=11 mac=00:0A:ff:1B:2c:3D password=secret123 mask=255.255.0.0 "
      "gateway=127.9.1.254 segment=127.9.2.0 link=50 signal=0x80 alarm=3 firmware=2.3",
      &error);
  ASSERT_TRUE(setup) << error;
  EXPECT_EQ(setup->address, (airmast::Ipv4Bytes{127, 9, 1, 2}));
  // The type name "slave" maps to 3; "master" maps to 2 in the list test below.
  EXPECT_EQ(setup->ap_type, 3u);
  EXPECT_EQ(setup->ssid, "lobby");
  EXPECT_EQ(setup->channel, 11u);
  // MAC hex digits are accepted in either case.
  EXPECT_EQ(setup->mac, (airmast::MacBytes{0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D}));
  EXPECT_EQ(setup->password, "secret123");
  EXPECT_EQ(setup->subnet_mask, (airmast::Ipv4Bytes{255, 255, 0, 0}));
  EXPECT_EQ(setup->gateway, (airmast::Ipv4Bytes{127, 9, 1, 254}));
  EXPECT_EQ(setup->segment, (airmast::Ipv4Bytes{127, 9, 2, 0}));
  EXPECT_EQ(setup->link_quality, 50);
  EXPECT_EQ(setup->signal_level, 0x80);
  EXPECT_EQ(setup->alarm_bits, 3);
  // "2.3" packs major and minor into one value: 2 in the high byte, 3 in the low byte, giving
  // 0x0203.
  EXPECT_EQ(setup->firmware_version, 0x0203);
}

// A device's own faults, as --fault of apsim writes them for all.
TEST(DeviceText, FaultsOfOneDevice) {
  std::string error;
  const auto setup = sim::parse_device("127.9.1.2 fault=noreply fault=restart:18:1:0:1:2 fault=late:0:-1:250", &error);
  ASSERT_TRUE(setup) << error;
  ASSERT_EQ(setup->faults.size(), 3u);
  const sim::Fault& silent = setup->faults[0];
  EXPECT_EQ(silent.kind, sim::Fault::Kind::kNoReply);
  // A fault given with no fields gets request type 0 and count -1.
  EXPECT_EQ(silent.request_type, 0);
  EXPECT_EQ(silent.count, -1);
  const sim::Fault& restart = setup->faults[1];
  EXPECT_EQ(restart.kind, sim::Fault::Kind::kRestart);
  EXPECT_EQ(restart.request_type, 18);
  EXPECT_EQ(restart.count, 1);
  // In "restart:18:1:0:1:2" the first field is the request type, the second the count and the
  // fifth the skip.
  EXPECT_EQ(restart.skip, 2);
  // The third field of "late:0:-1:250" is the delay in milliseconds.
  EXPECT_EQ(setup->faults[2].delay, std::chrono::milliseconds(250));
}

TEST(DeviceText, DefaultsFillWhatIsNotGiven) {
  const auto setup = sim::parse_device("127.9.1.7", nullptr);
  ASSERT_TRUE(setup);
  const auto full = sim::complete(*setup);
  EXPECT_EQ(full.gateway, (airmast::Ipv4Bytes{127, 9, 1, 1}));
  EXPECT_EQ(full.segment, (airmast::Ipv4Bytes{127, 9, 1, 0}));
  EXPECT_EQ(full.mac, (airmast::MacBytes{0x02, 0x4B, 127, 9, 1, 7}));
  EXPECT_EQ(full.ap_type, 1u);
}

TEST(DeviceText, RefusesWhatIsNotADevice) {
  // Each entry breaks one rule: no address, a host name, a channel out of range (0 or 15), an
  // unknown type, a too-short password, a five-byte MAC or one with dashes, an unknown key, a key
  // with no value, firmware without a minor part, an unknown fault kind, a non-numeric or negative
  // fault field, a rejected field value, too many fault fields, and a 33-character SSID.
  const char* bad[] = {
      "",
      "host.example",
      "127.9.1.2 channel=15",
      "127.9.1.2 channel=0",
      "127.9.1.2 type=router",
      "127.9.1.2 password=short",
      "127.9.1.2 mac=00:0A:FF:1B:2C",
      "127.9.1.2 mac=00-0A-FF-1B-2C-3D",
      "127.9.1.2 colour=blue",
      "127.9.1.2 ssid",
      "127.9.1.2 firmware=2",
      "127.9.1.2 fault=sometimes",
      "127.9.1.2 fault=noreply:x",
      "127.9.1.2 fault=late:0:1:-5",
      "127.9.1.2 fault=dup:0:1:0:0",
      "127.9.1.2 fault=lost:0:1:0:1:0:7",
      "127.9.1.2 ssid=" "abcdefghijabcdefghijabcdefghijabc",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(sim::parse_device(text, &error)) << text;
    // Every refusal must also explain itself through the error text.
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(DeviceText, FilesSkipCommentsAndNameTheBadLine) {
  std::string error;
  const auto list = sim::parse_device_list(
      "# lab bench\n\n127.9.1.2 type=ap ssid=one\n  \t\n127.9.1.3 type=master ssid=two\r\n", &error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].ssid, "two");
  EXPECT_EQ((*list)[1].ap_type, 2u);

  EXPECT_FALSE(sim::parse_device_list("127.9.1.2\n# fine\n127.9.1.x\n", &error));
  EXPECT_EQ(error, "line 3: not an address: 127.9.1.x");
}

}  // namespace
