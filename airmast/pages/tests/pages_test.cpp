// The second, options and station pages, and the building of the whole
// record from all pages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/tests/page_fixture.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

// Each test gets a fresh TabTwo bound to the Boxes context, so every message the page shows lands
// in `boxes` in order and can be read back.
struct Second : Boxes {
  TabTwo page{context};
};

// In good_record the lease is 90061 seconds, which is 86400 + 3600 + 60 + 1. The page splits it
// into one day, one hour and one minute, and the lone second has no box of its own.
TEST(TabTwo, LoadsRadiusDhcpAndSmsWithTheLeaseSplit) {
  Second s;
  ASSERT_TRUE(s.page.load(good_record()));
  const auto& v = s.page.values();
  EXPECT_EQ(v.radius_use, 1);
  EXPECT_EQ(v.secret, "s3cr3t");
  EXPECT_EQ(v.reauth_period, 3600);
  EXPECT_EQ(v.idle_timeout, 180);
  EXPECT_EQ(v.pass_ip[2], (Ipv4Bytes{10, 3, 3, 3}));
  EXPECT_EQ(v.sms_server, (Ipv4Bytes{10, 0, 0, 7}));
  // One day, one hour, one minute and one second.
  EXPECT_EQ(v.lease_days, 1);
  EXPECT_EQ(v.lease_hours, 1);
  EXPECT_EQ(v.lease_minutes, 1);
  // After a good load the reauth period box and the page's buttons are both expected to be
  // enabled.
  EXPECT_TRUE(s.page.reauth_period_enabled());
  EXPECT_TRUE(s.page.buttons_enabled());
}

// Each case breaks a single flag in an otherwise good record. The load must fail and show exactly
// that case's message with the information icon, and the buttons must be disabled. The second case
// turns RADIUS off and still has its reauth flag refused, so that flag is checked whatever the
// RADIUS flag says.
TEST(TabTwo, ReceivedFlagsOutsideZeroAndOneAreRefusedWithTheirMessages) {
  struct Case {
    void (*change)(ApConfigRecord&);
    const char* text;
  };
  const Case cases[] = {
      {[](ApConfigRecord& r) { r.radius_server_use = 2; }, "Invalid RADIUS Flag = 2"},
      {[](ApConfigRecord& r) { r.radius_server_use = 0, r.reauth_enabled = 2; }, "Invalid RADIUS reAuthEnabled = 2"},
      {[](ApConfigRecord& r) { r.dhcp_server_use = 7; }, "Invalid DHCP Server = 7"},
      {[](ApConfigRecord& r) { r.sms_server_use = 3; }, "Invalid USE Authentication Server = 3"},
  };
  for (const Case& c : cases) {
    // A new page for each case keeps the messages of earlier cases out of `boxes`.
    Second s;
    ApConfigRecord r = good_record();
    c.change(r);
    EXPECT_FALSE(s.page.load(r));
    EXPECT_THAT(s.boxes.texts(), ElementsAre(c.text));
    EXPECT_EQ(s.boxes.shown()[0].icon, platform::MessageIcon::kInformation);
    EXPECT_FALSE(s.page.buttons_enabled());
  }
}

// One minute passes apply_check and goes out as 60 seconds. A zero lease with DHCP on is refused
// with the stop icon. With DHCP off, a zero lease passes; the record then carries 1 and an
// all-zero DHCP start address.
TEST(TabTwo, LeaseOfAMinuteIsSentAndNoLeaseOnlyWithoutDhcp) {
  Second s;
  s.page.load(good_record());
  // `v` stays a reference into the page's values, so each later assignment changes what the next
  // apply_check and fill see.
  auto& v = s.page.edit();
  v.lease_days = v.lease_hours = 0;
  v.lease_minutes = 1;
  ASSERT_TRUE(s.page.apply_check());
  ApConfigRecord out;
  ASSERT_TRUE(s.page.fill(out));
  EXPECT_EQ(out.lease_duration, 60u);

  v.lease_minutes = 0;
  EXPECT_FALSE(s.page.apply_check());
  EXPECT_EQ(s.boxes.texts().back(), "Invalid Lease Duration(Lease Duration > 1 Minute)");
  EXPECT_EQ(s.boxes.shown().back().icon, platform::MessageIcon::kStop);

  // The lease is still zero here, so this step shows the zero check applies only while DHCP is in
  // use.
  v.dhcp_use = 0;
  EXPECT_TRUE(s.page.apply_check());
  ASSERT_TRUE(s.page.fill(out));
  EXPECT_EQ(out.lease_duration, 1u);
  EXPECT_EQ(out.dhcp_begin, Ipv4Bytes{});
}

// A number outside its box's range makes fill return false. The message names the box and its
// allowed range.
TEST(TabTwo, NumbersOutsideTheirBoxesAreNamedAndNothingIsFilled) {
  Second s;
  s.page.load(good_record());
  s.page.edit().lease_hours = 24;
  ApConfigRecord out;
  EXPECT_FALSE(s.page.fill(out));
  EXPECT_EQ(s.boxes.texts().back(), "Lease Duration hours: enter a number between 0 and 23.");
  // Hours goes back into range first, so the next message can only come from the Tx Period box,
  // checked this time by check() instead of fill.
  s.page.edit().lease_hours = 0;
  s.page.edit().tx_period = 256;
  EXPECT_FALSE(s.page.check());
  EXPECT_EQ(s.boxes.texts().back(), "Tx Period: enter a number between 0 and 255.");
}

// The 15-character secret is sent as its first 11 characters, with a length of 11.
TEST(TabTwo, SecretIsCutToElevenAndRadiusOffSendsZeros) {
  Second s;
  s.page.load(good_record());
  s.page.edit().secret = "fifteen-chars!!";
  ApConfigRecord out;
  ASSERT_TRUE(s.page.fill(out));
  EXPECT_EQ(out.secret, "fifteen-cha");
  EXPECT_EQ(out.secret_length, 11);

  // With RADIUS off, the server address, secret, its length and the RADIUS timers all go out as
  // zero, whatever the page holds.
  s.page.edit().radius_use = 0;
  ASSERT_TRUE(s.page.fill(out));
  EXPECT_EQ(out.radius_server_use, 0);
  EXPECT_EQ(out.secret_length, 0);
  EXPECT_EQ(out.secret, "");
  EXPECT_EQ(out.radius_server, Ipv4Bytes{});
  EXPECT_EQ(out.tx_period, 0);
  EXPECT_EQ(out.idle_timeout, 0u);
  EXPECT_EQ(out.reauth_period, 0);
}

// The values are cleared first, so every nonzero value afterwards comes from default_value. The
// RADIUS flag and the secret stay cleared, which shows it touches only the timers and the reauth
// flag.
TEST(TabTwo, DefaultValueSetsTheTimersOnly) {
  Second s;
  s.page.load(good_record());
  s.page.edit() = TabTwo::Values{};
  s.page.default_value();
  const auto& v = s.page.values();
  EXPECT_EQ(v.tx_period, 30);
  EXPECT_EQ(v.reauth_max, 2);
  EXPECT_EQ(v.quiet_period, 60);
  EXPECT_EQ(v.reauth_period, 3600);
  EXPECT_EQ(v.max_req, 2);
  EXPECT_EQ(v.supplicant_timeout, 30);
  EXPECT_EQ(v.server_timeout, 30);
  EXPECT_EQ(v.idle_timeout, 180);
  EXPECT_EQ(v.reauth_enabled, 1);
  EXPECT_FALSE(v.radius_use);
  EXPECT_EQ(v.secret, "");
}

// Power index 3 loads and is listed as "40 mW". Text 0 takes seven characters, and text 1 refuses
// eight. Text 2 is a list, so it accepts only one of its words.
TEST(TabOption, TextsTravelWithTheirNulAndListsAsWords) {
  TabOption page;
  ASSERT_TRUE(page.load(good_record()));
  EXPECT_EQ(page.values().power, 3);
  EXPECT_STREQ(kPowerNames[3], "40 mW");
  EXPECT_TRUE(page.set_text(0, "1234567"));
  EXPECT_FALSE(page.set_text(1, "12345678"));
  EXPECT_FALSE(page.set_text(2, "1"));  // CFP Pollable is a list of words
  EXPECT_TRUE(page.set_text(2, "true"));
  ApConfigRecord out;
  page.fill(out);
  const auto bytes = out.emit();
  // In the emitted record, text 0 sits at bytes 424 to 430 with its terminating zero at 431. Text
  // 2 starts at 440, and the power index is byte 1048.
  EXPECT_EQ(std::string(bytes.begin() + 424, bytes.begin() + 431), "1234567");
  EXPECT_EQ(bytes[431], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[440])), "true");
  EXPECT_EQ(bytes[1048], 3);
}

// A power byte of 9 matches no list entry, so the list shows no choice, but received_power keeps
// the 9. Fill sends 9 back unchanged until the user picks an index; after that the index is sent.
TEST(TabOption, APowerByteNoListEntryNamesIsShownUnknownAndSentBackAsItCame) {
  TabOption page;
  ApConfigRecord r = good_record();
  r.power_control = 9;
  ASSERT_TRUE(page.load(r));
  EXPECT_FALSE(page.values().power);
  EXPECT_EQ(page.received_power(), 9);
  ApConfigRecord out;
  page.fill(out);
  EXPECT_EQ(out.power_control, 9);
  page.set_power_index(2);
  page.fill(out);
  EXPECT_EQ(out.power_control, 2);
}

// Both leases load and pass apply_check without any message, and each is sent back rounded down to
// whole minutes. 150 days 2 h 3 min is 12967380 seconds, which is already a whole minute.
// 4294967295 mod 60 is 15, so 4294967280 is sent.
TEST(TabTwo, ALeaseOfAHundredDaysOrMoreIsSentBackAsItCameButCannotBeTypedIn) {
  Second s;
  ApConfigRecord r = good_record();
  // 150 days, 2 hours and 3 minutes, and the longest a device can send.
  for (const std::uint32_t seconds : {150u * 86400 + 2 * 3600 + 3 * 60, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seconds);
    r.lease_duration = seconds;
    ASSERT_TRUE(s.page.load(r));
    EXPECT_TRUE(s.page.apply_check());
    ApConfigRecord out;
    ASSERT_TRUE(s.page.fill(out));
    EXPECT_EQ(out.lease_duration, seconds - seconds % 60);
    EXPECT_TRUE(s.boxes.texts().empty());
  }
  // The page still holds the last load. A typed day count of 120 exceeds the 0 to 99 range and is
  // refused.
  s.page.edit().lease_days = 120;
  EXPECT_FALSE(s.page.apply_check());
  EXPECT_THAT(s.boxes.texts(), ElementsAre("Lease Duration days: enter a number between 0 and 99."));
}

// The count says 20, yet the page yields 15 rows with the last at index 14, one row per filled
// entry.
TEST(TabFour, StationTablesFillTheListOnce) {
  TabFour page;
  StationTable t;
  t.count = 20;
  for (std::size_t i = 0; i < kStationSlots; ++i) t.entries[i].mac = {0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)};
  page.load(t);
  EXPECT_EQ(page.rows().size(), 15u);
  EXPECT_EQ(page.last_row(), 14);

  // A second part adds; a station already listed keeps its row.
  StationTable more;
  more.part = 2;
  more.count = 2;
  more.entries[0].mac = {0, 0, 0, 0, 0, 3};
  more.entries[0].connected_seconds = 99;
  more.entries[1].mac = {0, 0, 0, 0, 0, 0x20};
  page.load(more);
  ASSERT_EQ(page.rows().size(), 16u);
  EXPECT_EQ(page.rows()[3].connected_time, "0 days 00:00:00");
  EXPECT_EQ(page.rows()[15].mac, "00:00:00:00:00:20");

  // Two entries of one station in one table make one row.
  StationTable dup;
  dup.count = 2;
  dup.entries[1] = dup.entries[0];
  page.load(dup);
  EXPECT_EQ(page.rows().size(), 1u);

  // A 915-byte buffer is refused and the rows stay as they were.
  EXPECT_FALSE(page.load(std::vector<std::uint8_t>(915)));
  EXPECT_EQ(page.rows().size(), 1u);
}

// The fixed own address is what build writes as the manager address.
struct AllPages : Boxes {
  platform::FixedOwnAddress own{"192.168.1.20"};
  ConfigPageSet pages{context, own};
};

// Emitted bytes are loaded back; device type, firmware version 0x0204 and the access point address
// all come from the record. Three pages are edited, and the built record must match the received
// one except for those edits and the listed fields. Bytes are compared one by one so a failure
// names its offset. The raw record is 1052 bytes.
TEST(ConfigPageSet, ApplyFromAnyPageBuildsTheWholeRecordFromAllPages) {
  AllPages p;
  const ApConfigRecord received = good_record();
  const auto bytes = received.emit();
  p.pages.load_record(bytes);
  EXPECT_EQ(device_type_at(p.pages.device_type()), DeviceType::NormalAp);
  EXPECT_EQ(p.pages.firmware_version(), 0x0204);
  EXPECT_EQ(p.pages.access_point_address(), "192.168.1.5");

  p.pages.general().set_ssid("yard");
  p.pages.radius().edit().tx_period = 40;
  p.pages.options().set_power_index(6);
  const auto built = p.pages.build();
  ASSERT_TRUE(built);
  ApConfigRecord want = received;
  want.ssid = LengthText::of("yard");
  want.tx_period = 40;
  want.power_control = 6;
  want.manager_address = {192, 168, 1, 20};
  // What only the device reports goes back as zero; manual keys send no
  // passphrase.
  want.hardware_version = 0;
  want.firmware_date.clear();
  want.firmware_version = 0;
  want.passphrase = {};
  want.lease_duration = 90060;  // the page keeps minutes: the odd second is dropped
  const auto got_bytes = built->emit(), want_bytes = want.emit();
  for (std::size_t i = 0; i < got_bytes.size(); ++i) EXPECT_EQ(got_bytes[i], want_bytes[i]) << "offset " << i;
  EXPECT_EQ(built->range_fault(), "");
  const auto raw = p.pages.build_record();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), 1052u);
}

// In each case one page refuses the loaded record. `boxes` is cleared after the load, so the two
// kNotLoaded texts come from apply_checks and build_record, one each.
TEST(ConfigPageSet, NothingIsSentFromARecordAPageRefused) {
  const struct {
    const char* name;
    void (*change)(ApConfigRecord&);
  } cases[] = {
      {"unknown AP type", [](ApConfigRecord& r) { r.ap_type = 9; }},
      {"channel 14", [](ApConfigRecord& r) { r.default_channel = 14; }},
      {"RADIUS flag 2", [](ApConfigRecord& r) { r.radius_server_use = 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AllPages p;
    ApConfigRecord r = good_record();
    c.change(r);
    p.pages.load_record(r.emit());
    p.boxes.clear();
    EXPECT_FALSE(p.pages.apply_checks());
    EXPECT_FALSE(p.pages.build_record());
    EXPECT_THAT(p.boxes.texts(), ElementsAre(ConfigPageSet::kNotLoaded, ConfigPageSet::kNotLoaded));
    // A good record afterwards can be applied again.
    p.pages.load_record(good_record().emit());
    EXPECT_TRUE(p.pages.apply_checks());
    EXPECT_TRUE(p.pages.build_record());
  }
}

// An AP type of 9 leaves the device type Unknown, but the options and RADIUS pages still load
// their values from the same record.
TEST(ConfigPageSet, ARefusedPageSendsNothingAndTheOtherPagesStillLoad) {
  AllPages p;
  ApConfigRecord r = good_record();
  r.ap_type = 9;
  p.pages.load_record(r.emit());
  EXPECT_EQ(p.pages.options().values().power, 3);
  EXPECT_EQ(p.pages.radius().values().secret, "s3cr3t");
  EXPECT_EQ(device_type_at(p.pages.device_type()), DeviceType::Unknown);

  p.pages.load_record(good_record().emit());
  // A max_req of 300 is out of range, so build_record fails. undo restores the loaded value and
  // the build succeeds.
  p.pages.radius().edit().max_req = 300;
  EXPECT_FALSE(p.pages.build_record());
  p.pages.undo();
  EXPECT_TRUE(p.pages.build_record());
  // clear_all resets the device type to Unknown and disables the general page's buttons.
  p.pages.clear_all();
  EXPECT_EQ(device_type_at(p.pages.device_type()), DeviceType::Unknown);
  EXPECT_FALSE(p.pages.general().buttons_enabled());
}

}  // namespace
}  // namespace airmast::testing
