// The shell's names and types for the configuration, and its JSON.

#include "apps/airmastctl/config_fields.h"

#include <gtest/gtest.h>

#include "airmast/pages/tests/page_fixture.h"

namespace airmastctl {
namespace {

using airmast::testing::Boxes;
using airmast::testing::good_record;

// The Boxes base supplies `context` and `boxes`; `own` is declared before `pages` so it exists
// when `pages` is built from it, and the constructor body loads good_record only after both
// members are ready.
struct Loaded : Boxes {
  Loaded() { pages.load_record(good_record().emit()); }
  platform::FixedOwnAddress own{"192.168.1.20"};
  airmast::ConfigPageSet pages{context, own};
};

// Returns a pointer so a test can check that a label is missing by comparing with nullptr;
// dereferencing it is only done where the label must be present.
const Json* member(const Json& o, const std::string& name) {
  const auto it = o.find(name);
  return it == o.end() ? nullptr : &*it;
}

TEST(ConfigFields, TheConfigurationReadsTypedUnderItsLabels) {
  Loaded l;
  // Values come back typed by field under the page labels: channel and lease days as numbers, SSID
  // Option as a boolean, and choices such as WEP and Power Control as their displayed words.
  const auto config = read_configuration(l.pages);
  EXPECT_EQ(*member(config, "SSID"), Json("lobby"));
  EXPECT_EQ(*member(config, "Default Channel"), Json(6));
  EXPECT_EQ(*member(config, "Type"), Json("Normal AP"));
  EXPECT_EQ(*member(config, "SSID Option"), Json(false));
  EXPECT_EQ(*member(config, "IP Address"), Json("192.168.1.5"));
  EXPECT_EQ(*member(config, "WEP"), Json("64 Bits"));
  EXPECT_EQ(*member(config, "Lease Days"), Json(1));
  EXPECT_EQ(*member(config, "Power Control"), Json("40 mW"));
  // The CFP fields are a choice between the words false and true, so JSON carries them as strings,
  // not booleans (compare SSID Option on the line above).
  EXPECT_EQ(*member(config, "CFP Poll REQ"), Json("true"));
  EXPECT_EQ(*member(config, "Firmware Version"), Json("2.4"));
  // Hidden on the page, hidden here.
  EXPECT_EQ(member(config, "Passphrase"), nullptr);
  // Key 1 is left out as well.
  EXPECT_EQ(member(config, "Key 1"), nullptr);
  // Labels are padded to 23 columns: "Default Channel" has 15 characters and is followed by 8
  // spaces, so the value starts in column 24, as "Power Control" plus 10 spaces does.
  EXPECT_NE(readable_configuration(l.pages).find("Default Channel        6\n"), std::string::npos);
}

// Records as devices send them, each with values the pages hold but could
// not be given by a user.
struct DeviceRecord {
  // Used as the SCOPED_TRACE label, so a failure names the record that caused it.
  const char* name;
  // Edits a copy of good_record before it is emitted and loaded.
  void (*change)(airmast::ApConfigRecord&);
};
// Each case holds a value a device may send but the checks refuse from a user, such as a
// 39-character SSID against the 32 limit, or 150 days against the 0..99 day field.
const DeviceRecord kDeviceRecords[] = {
    {"as the pages would make it", [](airmast::ApConfigRecord&) {}},
    {"128-bit WEP",
     [](airmast::ApConfigRecord& r) {
       r.privacy_invoked = 2;
       // Thirteen bytes, the key length that 128-bit WEP needs.
       r.keys[0] = airmast::LengthText::of("01:02:03:04:05:06:07:08:09:0A:0B:0C:0D");
     }},
    {"128-bit WEP with a passphrase",
     [](airmast::ApConfigRecord& r) {
       r.privacy_invoked = 2;
       r.porm = 1;
     }},
    {"CFP words other than false and true",
     [](airmast::ApConfigRecord& r) {
       r.options[2] = "yes";
       r.options[3] = "1";
     }},
    {"an SSID of 39 characters", [](airmast::ApConfigRecord& r) { r.ssid = airmast::LengthText::of(std::string(39, 's')); }},
    {"a lease of 150 days", [](airmast::ApConfigRecord& r) { r.lease_duration = 150 * 86400 + 120; }},
    {"the longest lease", [](airmast::ApConfigRecord& r) { r.lease_duration = 0xFFFFFFFF; }},
    {"a power byte past the list", [](airmast::ApConfigRecord& r) { r.power_control = 9; }},
};

// The round trip runs as follows: print the loaded record as JSON, parse it back, write every
// value into fresh pages holding the same record, then require the built record to equal the
// untouched build, apart from one deliberate change.
TEST(ConfigFields, WhatConfigPrintsApplyTakesBackAndTheDevicesValuesGoBackAsTheyCame) {
  for (const auto& d : kDeviceRecords) {
    SCOPED_TRACE(d.name);
    airmast::ApConfigRecord received = good_record();
    d.change(received);
    // The constructor loads good_record first; loading `received` afterwards replaces it.
    Loaded l;
    l.pages.load_record(received.emit());
    // No message box may appear while loading; otherwise the record would not load cleanly.
    ASSERT_TRUE(l.boxes.texts().empty());
    // The build of the untouched pages is the baseline that `after` must match.
    const auto before = l.pages.build();
    ASSERT_TRUE(before);
    const std::string text = json_text(read_configuration(l.pages));
    std::string error;
    const auto parsed = parse_json(text, error);
    ASSERT_TRUE(parsed) << error;
    const auto values = parse_configuration(*parsed, error);
    ASSERT_TRUE(values) << error << "\n" << text;

    // The writes go into separate pages so that they do not land on the state the reading came
    // from.
    Loaded again;
    again.pages.load_record(received.emit());
    for (const auto& v : *values) EXPECT_EQ(write_value(again.pages, v), "") << v.name;
    // A change beside them is taken too.
    EXPECT_EQ(write_value(again.pages, {"Description", "Porch"}), "");
    // Some checks, such as the lease check, run only here and not in write_value.
    EXPECT_TRUE(again.pages.apply_checks());
    auto after = again.pages.build();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->description.text, "Porch");
    // Description is the only field changed on purpose; copying the old one back lets the whole
    // records be compared.
    after->description = before->description;
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->ssid, received.ssid);
    EXPECT_EQ(after->power_control, received.power_control);
    EXPECT_EQ(after->options, received.options);
    // The lease passes through days, hours and minutes, so leftover seconds are dropped.
    // 0xFFFFFFFF is 4294967295 seconds, and 4294967295 % 60 is 15, so the record comes back with
    // 4294967280.
    EXPECT_EQ(after->lease_duration, received.lease_duration - received.lease_duration % 60);
  }
}

TEST(ConfigFields, ADevicesValueThePageCannotHoldIsShownAsSuchAndCannotBeTypedIn) {
  airmast::ApConfigRecord received = good_record();
  received.power_control = 9;
  received.options[2] = "yes";
  received.lease_duration = 150 * 86400;
  Loaded l;
  l.pages.load_record(received.emit());
  const auto config = read_configuration(l.pages);
  // The unknown byte 9 becomes null in JSON and "unknown (9)" in the text.
  EXPECT_EQ(*member(config, "Power Control"), Json(nullptr));
  EXPECT_EQ(*member(config, "CFP Pollable"), Json("yes"));
  EXPECT_EQ(*member(config, "Lease Days"), Json(150));
  EXPECT_NE(readable_configuration(l.pages).find("Power Control          unknown (9)\n"), std::string::npos);
  // Changes still go through the page's limits.
  EXPECT_EQ(write_value(l.pages, {"CFP Pollable", "no"}), "CFP Pollable: 'no' is not one of false, true");
  EXPECT_EQ(write_value(l.pages, {"Lease Days", 120}), "Lease Days: 120 is not between 0 and 99");
  EXPECT_EQ(write_value(l.pages, {"SSID", std::string(33, 's')}), "SSID: at most 32 characters");
  // A listed choice can replace the unknown byte; "20 mW" is stored as 2.
  EXPECT_EQ(write_value(l.pages, {"Power Control", "20 mW"}), "");
  EXPECT_EQ(l.pages.build()->power_control, 2);
}

TEST(ConfigFields, TheFirmwarePagesValuesAreShownAndApplyIgnoresThem) {
  Loaded l;
  const auto config = read_configuration(l.pages);
  for (const char* name : {"Model Number", "Firmware Creation Date", "Firmware File Name"}) {
    ASSERT_TRUE(member(config, name)) << name;
  }
  EXPECT_EQ(*member(config, "Model Number"), Json("WLR-4200E"));
  EXPECT_EQ(*member(config, "Firmware Creation Date"), Json("2002/05/14"));
  EXPECT_EQ(*member(config, "Firmware File Name"), Json("rom.elf"));
  // A saved file of another device, or of this one before an upgrade.
  const auto before = l.pages.build();
  // The firmware-page fields and the MAC address take any value, through both check_value and
  // write_value, without changing the build, so a file saved from another device applies.
  // parse_assignment still refuses the MAC address (see the assignment cases).
  for (const char* name : {"Model Number", "Firmware Creation Date", "Firmware File Name", "Firmware Version",
                           "Ethernet MAC Address"}) {
    EXPECT_EQ(check_value({name, "other"}), "") << name;
    EXPECT_EQ(write_value(l.pages, {name, "other"}), "") << name;
  }
  EXPECT_EQ(l.pages.build(), before);
}

TEST(ConfigFields, AssignmentsAreTypedByTheirFieldAndCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error names the field and the limit that was broken; the comparison is exact.
  const Case bad[] = {
      {"Colour=blue", "unknown field 'Colour'"},
      {"SSID", "'SSID' is not FIELD=VALUE"},
      {"Default Channel=14", "Default Channel: 14 is not between 1 and 13"},
      {"Default Channel=six", "Default Channel: 'six' is not a whole number"},
      {"IP Address=10.0.0", "IP Address: '10.0.0' is not an IPv4 address"},
      {"WEP=256 Bits", "WEP: '256 Bits' is not one of Disabled, 64 Bits, 128 Bits"},
      {"SSID=" "123456789012345678901234567890123", "SSID: at most 32 characters"},
      {"SSID Option=yes", "SSID Option: 'yes' is not true or false"},
      {"Beacon Period=12345678", "Beacon Period: at most 7 characters"},
      {"CFP Pollable=1", "CFP Pollable: '1' is not one of false, true"},
      {"Key 1=01:02:03", "Key 1: '01:02:03' is not 5 or 13 hexadecimal bytes joined by ':'"},
      {"Ethernet MAC Address=00:00:00:00:00:01", "Ethernet MAC Address: read-only (the device reports it)"},
      {"Lease Hours=24", "Lease Hours: 24 is not between 0 and 23"},
  };
  for (const Case& c : bad) {
    std::string error;
    EXPECT_FALSE(parse_assignment(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // The field decides the type: "11" for Default Channel becomes the number 11, not a string.
  const auto ok = parse_assignment("Default Channel=11", error);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->value, Json(11));
  // Only the first '=' splits the word, so the value keeps any later ones.
  EXPECT_EQ(parse_assignment("SSID=a=b", error)->value, Json("a=b"));
}

TEST(ConfigFields, JsonOfTheWrongShapeNamesWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Type errors name the JSON kind that was found. Integers at the 64-bit extremes are reported
  // with their own digits rather than wrapped into range.
  const Case cases[] = {
      {"[1, 2]", "the configuration must be a JSON object, not array"},
      {"{\"SSID\": 5}", "SSID: expected a string, not a number"},
      {"{\"Default Channel\": \"6\"}", "Default Channel: expected a whole number, not a string"},
      {"{\"SSID Option\": null}", "SSID Option: expected true or false, not a null"},
      {"{\"Nope\": 1}", "unknown field 'Nope'"},
      {"{\"Default Channel\": 1.5}", "Default Channel: expected a whole number, not a number with a fraction"},
      {"{\"Default Channel\": 18446744073709551615}",
       "Default Channel: 18446744073709551615 is not between 1 and 13"},
      {"{\"Default Channel\": -9223372036854775808}",
       "Default Channel: -9223372036854775808 is not between 1 and 13"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parse_json(c.text, error);
    ASSERT_TRUE(parsed) << c.text << ": " << error;
    EXPECT_FALSE(parse_configuration(*parsed, error));
    EXPECT_EQ(error, c.error);
  }
  // Where reading stopped, as an editor counts lines and columns.
  const Case broken[] = {
      {"{", "line 1, column 2: "},
      {"{\"a\" 1}", "line 1, column 6: "},
      {"[1,]", "line 1, column 4: "},
      {"1 2", "line 1, column 3: "},
      {"\"abc", "line 1, column 5: "},
      {"{\n  \"SSID\": \"a\",\n  \"Default Channel\": x\n}", "line 3, column 22: "},
      {"\"\\u0100\"", "\"\u0100\" has a character beyond one byte"},
      // A number too large for any value is refused, not thrown.
      {"{\"Default Channel\": 1e400}", "number overflow parsing '1e400'"},
  };
  for (const Case& c : broken) {
    std::string error;
    EXPECT_FALSE(parse_json(c.text, error)) << c.text;
    // rfind(prefix, 0) == 0 tests that the error begins with the position; the text after it is
    // not checked.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
  }
  std::string error;
  // 65 nested arrays are refused and 64 are accepted, so the depth limit is exactly 64.
  EXPECT_FALSE(parse_json(std::string(65, '[') + std::string(65, ']'), error));
  EXPECT_EQ(error, "nested deeper than 64 levels");
  EXPECT_TRUE(parse_json(std::string(64, '[') + std::string(64, ']'), error)) << error;
}

// A device's texts are bytes: one beyond ASCII travels as the character of
// that number and comes back as the same byte.
TEST(ConfigFields, TextBytesBeyondAsciiGoThroughJsonAsTheirCharacters) {
  Loaded l;
  // \xE9 is one byte. JSON carries it as the character U+00E9, written in UTF-8 as C3 A9, and
  // parsing turns it back into the single byte. Characters above 0xFF are refused (see the broken
  // cases).
  ASSERT_EQ(write_value(l.pages, {"Description", "Caf\xE9"}), "");
  const std::string text = json_text(read_configuration(l.pages));
  EXPECT_NE(text.find("\"Description\": \"Caf\xC3\xA9\""), std::string::npos) << text;
  std::string error;
  const auto parsed = parse_json(text, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*member(*parsed, "Description"), Json("Caf\xE9"));
}

TEST(ConfigFields, ThePagesStillHaveTheLastWord) {
  Loaded l;
  // 128-bit keys are one key of thirteen bytes.
  EXPECT_EQ(write_value(l.pages, {"WEP", "128 Bits"}), "");
  // After switching to 128 bits, only Key 1 is accepted, and it must be 13 bytes long.
  EXPECT_EQ(write_value(l.pages, {"Key 2", "01:02:03:04:05"}), "Key 2: 128-bit WEP uses Key 1 only");
  EXPECT_EQ(write_value(l.pages, {"Key 1", "01:02:03:04:05"}), "Key 1: needs 13 bytes");
  EXPECT_EQ(write_value(l.pages, {"Key 1", "0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16"}), "");
  EXPECT_EQ(l.pages.build()->keys[0].text, "0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16");
  // The lease check runs when the changes are applied.
  EXPECT_EQ(write_value(l.pages, {"Lease Days", 0}), "");
  EXPECT_EQ(write_value(l.pages, {"Lease Hours", 0}), "");
  EXPECT_EQ(write_value(l.pages, {"Lease Minutes", 0}), "");
  EXPECT_FALSE(l.pages.apply_checks());
  EXPECT_EQ(l.boxes.texts().back(), "Invalid Lease Duration(Lease Duration > 1 Minute)");
}

TEST(ConfigFields, StationsAsATableAndAsJson) {
  airmast::TabFour page;
  airmast::StationTable t;
  t.count = 1;
  // The fields are MAC, IP, 15, 7 and 90061 seconds. 90061 is 86400 + 3661, so it prints as 1 day
  // 01:01:01. 15 and 7 print as 100% and 46% (700/15 is 46.7, with the fraction dropped).
  t.entries[0] = {{0x00, 0x60, 0xB3, 0, 0, 1}, {10, 0, 0, 9}, 15, 7, 90061};
  page.load(t);
  const std::string table = readable_stations(page);
  EXPECT_NE(table.find("00:60:B3:00:00:01  10.0.0.9        100%          46%              1 days 01:01:01"),
            std::string::npos)
      << table;
  const auto rows = stations_json(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*member(rows[0], "Connected time"), Json("1 days 01:01:01"));
}

}  // namespace
}  // namespace airmastctl
