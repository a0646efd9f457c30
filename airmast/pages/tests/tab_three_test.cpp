// The MAC filter page: text forms, the two entry dialogs, the list
// operations with their messages, the ".mac" files, and the record groups.

#include "airmast/pages/tab_three.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/tests/page_fixture.h"
#include "platform/net/own_address.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

// Gives each test its own folder under the temporary directory, named from the process id and the
// test name, so parallel runs and separate tests never share files. Members are built before the
// constructor body runs, so folder is already set when it is created, and the destructor removes
// the folder together with whatever the test wrote.
struct FilterFixture : ::testing::Test, Boxes {
  FilterFixture() { std::filesystem::create_directories(folder); }
  ~FilterFixture() override { std::filesystem::remove_all(folder); }

  std::string path(const char* name) const { return (folder / name).string(); }
  // Binary mode, so "\r\n" reaches the file exactly as written, with no conversion.
  void write(const char* name, const std::string& bytes) const {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  // Reads the whole file byte for byte. A file that is missing reads as an empty string.
  std::string read(const char* name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A prompt that answers with `answer` and remembers what it was given.
  TabThree::EntryPrompt answering(std::optional<std::string> answer) {
    // The answer is captured by value. presets records each opening with the text the dialog was
    // preset with, so a test can tell whether a dialog opened at all. std::nullopt stands for
    // Cancel.
    return [this, answer](FilterKind, std::string_view preset) {
      presets.emplace_back(preset);
      return answer;
    };
  }

  // current_test_info() is valid while a TEST_F fixture is being constructed, which is when this
  // initializer runs.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("tab_three_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TabThree page{context};
  std::vector<std::string> presets;
};

// mac_text writes six upper-case two-digit pairs, and a range is two such texts joined by '~'.
// parse_mac_text accepts lower case and one-digit numbers, so "a" reads as 0x0a.
TEST(FilterText, FormsAndParsing) {
  EXPECT_EQ(mac_text({0x00, 0x0a, 0xBC, 0x01, 0xff, 0x10}), "00:0A:BC:01:FF:10");
  EXPECT_EQ(mac_range_text({0, 0, 0, 0, 0, 1}, {0xFF, 0, 0, 0, 0, 2}), "00:00:00:00:00:01~FF:00:00:00:00:02");
  EXPECT_EQ(parse_mac_text("00:0a:BC:01:ff:10"), (MacBytes{0x00, 0x0a, 0xBC, 0x01, 0xff, 0x10}));
  // Up to six numbers; what is missing stays zero.
  EXPECT_EQ(parse_mac_text("1:a:ff"), (MacBytes{0x01, 0x0a, 0xff, 0, 0, 0}));
}

// Address dialogs have 6 boxes and range dialogs 12; the assert below checks these counts before
// typing. The second case has one single-digit box. The third case's low end is above its high
// end. The fourth case passes because the addresses are compared whole: 00:FF is below 01:00 even
// though FF is above 00. The fifth case shows that equal ends are a valid range and that lower
// case comes back upper case.
TEST_F(FilterFixture, EntryDialogsCheckLengthDigitsAndRangeOrder) {
  struct Case {
    FilterKind kind;
    std::vector<const char*> boxes;
    std::optional<std::string> result;
    const char* message;
  } cases[] = {
      {FilterKind::Address, {"0a", "bc", "DE", "f0", "01", "23"}, "0A:BC:DE:F0:01:23", nullptr},
      {FilterKind::Address, {"0a", "bc", "DE", "f", "01", "23"}, std::nullopt,
       "Invalid MAC Address length (length = 2)"},
      {FilterKind::Range, {"00", "00", "00", "00", "01", "00", "00", "00", "00", "00", "00", "FF"}, std::nullopt,
       "Invalid MAC address range(low MAC address is big)"},
      {FilterKind::Range, {"00", "00", "00", "00", "00", "FF", "00", "00", "00", "00", "01", "00"},
       "00:00:00:00:00:FF~00:00:00:00:01:00", nullptr},
      {FilterKind::Range, {"12", "34", "56", "78", "9A", "BC", "12", "34", "56", "78", "9a", "bc"},
       "12:34:56:78:9A:BC~12:34:56:78:9A:BC", nullptr},
  };
  for (const auto& c : cases) {
    // Clears the recorded boxes so each case checks only its own messages.
    boxes.clear();
    FilterEntryDialog dialog(context, c.kind);
    dialog.open();
    ASSERT_EQ(static_cast<std::size_t>(dialog.box_count()), c.boxes.size());
    for (int i = 0; i < dialog.box_count(); ++i) dialog.type(i, c.boxes[static_cast<std::size_t>(i)]);
    EXPECT_EQ(dialog.ok(), c.result);
    if (c.message) {
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(boxes.shown().empty());
    }
  }
}

// The preset range is split across the twelve boxes, low end in 0–5 and high end in 6–11.
TEST_F(FilterFixture, TypingANonHexPairEmptiesTheBoxAndAPresetIsSplitIntoItsPairs) {
  FilterRange range(context);
  range.open("00:11:22:33:44:55~66:77:88:99:AA:BB");
  EXPECT_EQ(range.box(0), "00");
  EXPECT_EQ(range.box(5), "55");
  EXPECT_EQ(range.box(6), "66");
  EXPECT_EQ(range.box(11), "BB");
  // A two-character non-hex entry empties the box and shows an information box. A single character
  // is left in place, unjudged.
  range.type(3, "g1");
  EXPECT_EQ(range.box(3), "");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Invalid HexDigit"});
  EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::kInformation);
  range.type(3, "3");  // one character is not judged yet
  EXPECT_EQ(range.box(3), "3");
  EXPECT_EQ(boxes.shown().size(), 1u);
}

// The addresses are added from the highest down, yet the list comes out sorted. Entry 19 reads
// back as "13", its hex form.
TEST_F(FilterFixture, AddKeepsTheListSortedAndRefusesDuplicatesAndAFullList) {
  page.set_enabled(kAllowedAddresses, true);
  for (int i = 19; i >= 0; --i) {
    ASSERT_TRUE(page.add(kAllowedAddresses, answering(mac_text({0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)}))));
  }
  EXPECT_EQ(page.entries(kAllowedAddresses).front(), "00:00:00:00:00:00");
  EXPECT_EQ(page.entries(kAllowedAddresses).back(), "00:00:00:00:00:13");
  EXPECT_TRUE(std::is_sorted(page.entries(kAllowedAddresses).begin(), page.entries(kAllowedAddresses).end()));
  presets.clear();
  // The 21st is refused before any dialog opens.
  EXPECT_FALSE(page.add(kAllowedAddresses, answering("00:00:00:00:01:00")));
  EXPECT_TRUE(presets.empty());
  EXPECT_EQ(boxes.texts().back(), "Cannot add MAC address(max = 20)");

  const auto range = std::string("00:00:00:00:00:01~00:00:00:00:00:02");
  EXPECT_TRUE(page.add(kDeniedRanges, answering(range)));
  // Adding the same range a second time is refused as a duplicate. A cancelled prompt adds
  // nothing, and the range list keeps one entry.
  EXPECT_FALSE(page.add(kDeniedRanges, answering(range)));
  EXPECT_EQ(boxes.texts().back(), "Already MAC address range exist");
  EXPECT_FALSE(page.add(kDeniedRanges, answering(std::nullopt)));  // Cancel
  EXPECT_EQ(page.entries(kDeniedRanges).size(), 1u);
}

// change with nothing selected is refused, with a message that names the list kind.
TEST_F(FilterFixture, ChangeDeleteAndMoveWithTheirMessages) {
  ASSERT_TRUE(page.add(kAllowedAddresses, answering("00:00:00:00:00:0B")));
  ASSERT_TRUE(page.add(kAllowedAddresses, answering("00:00:00:00:00:0A")));
  EXPECT_FALSE(page.change(kAllowedAddresses, answering("00:00:00:00:00:0C")));
  EXPECT_EQ(boxes.texts().back(), "Select MAC Address from List");
  EXPECT_FALSE(page.change(kAllowedRanges, answering("x")));
  EXPECT_EQ(boxes.texts().back(), "Select MAC Address Range from List");

  page.select(kAllowedAddresses, 1);
  // The dialog is preset with the selected entry, and handing back the same text counts as a
  // duplicate. The entry is selected again before the next change.
  EXPECT_FALSE(page.change(kAllowedAddresses, answering("00:00:00:00:00:0B")));  // unchanged text
  EXPECT_EQ(boxes.texts().back(), "Already MAC address exist");
  EXPECT_EQ(presets.back(), "00:00:00:00:00:0B");
  page.select(kAllowedAddresses, 1);
  // The changed entry is placed back in sorted order.
  EXPECT_TRUE(page.change(kAllowedAddresses, answering("00:00:00:00:00:01")));
  EXPECT_THAT(page.entries(kAllowedAddresses), ElementsAre("00:00:00:00:00:01", "00:00:00:00:00:0A"));

  // "-->": to the denied addresses; the same text there already is refused.
  EXPECT_FALSE(page.move(kAllowedAddresses));
  EXPECT_EQ(boxes.texts().back(), "Select MAC Address from List");
  // move refuses an entry whose text already exists in the target list. A successful move removes
  // the entry from its source and inserts it in sorted order.
  ASSERT_TRUE(page.add(kDeniedAddresses, answering("00:00:00:00:00:0A")));
  page.select(kAllowedAddresses, 1);
  EXPECT_FALSE(page.move(kAllowedAddresses));
  EXPECT_EQ(boxes.texts().back(), "Already MAC address exist");
  page.select(kAllowedAddresses, 0);
  EXPECT_TRUE(page.move(kAllowedAddresses));
  EXPECT_THAT(page.entries(kAllowedAddresses), ElementsAre("00:00:00:00:00:0A"));
  EXPECT_THAT(page.entries(kDeniedAddresses), ElementsAre("00:00:00:00:00:01", "00:00:00:00:00:0A"));

  // "<--" into a full range list.
  for (const char* r : {"00:00:00:00:00:01~00:00:00:00:00:02", "00:00:00:00:00:03~00:00:00:00:00:04",
                        "00:00:00:00:00:05~00:00:00:00:00:06"}) {
    ASSERT_TRUE(page.add(kAllowedRanges, answering(r)));
  }
  ASSERT_TRUE(page.add(kDeniedRanges, answering("00:00:00:00:00:07~00:00:00:00:00:08")));
  page.select(kDeniedRanges, 0);
  // The three allowed ranges fill that list, so moving a denied range across is refused by the
  // range limit of 3.
  EXPECT_FALSE(page.move(kDeniedRanges));
  EXPECT_EQ(boxes.texts().back(), "Cannot add MAC address range(max = 3)");

  page.select(kDeniedAddresses, 0);
  // remove takes away the selected entry. The second call fails because no entry is selected any
  // more.
  EXPECT_TRUE(page.remove(kDeniedAddresses));
  EXPECT_FALSE(page.remove(kDeniedAddresses));  // nothing selected
  EXPECT_THAT(page.entries(kDeniedAddresses), ElementsAre("00:00:00:00:00:0A"));
}

// Fills all four lists through a record that travels as emitted bytes, then exports each list to
// its group's file and imports the files into a second page. Loading sorts the allowed addresses,
// so 00:… comes before 0A:…. fill writes entries in list order, which is why the expected record
// swaps its first two addresses. The exported files hold one entry per CR LF line.
TEST_F(FilterFixture, TheFourListsRoundTripThroughMacFilesAndTheRecord) {
  ApConfigRecord sent = good_record();
  sent.allowed = {};
  sent.allowed.range_count = 2;
  sent.allowed.range_low = {MacBytes{0, 0x60, 0xB3, 0, 0, 0}, MacBytes{0x02, 0, 0, 0, 0, 0x10}};
  sent.allowed.range_high = {MacBytes{0, 0x60, 0xB3, 0xFF, 0xFF, 0xFF}, MacBytes{0x02, 0, 0, 0, 0, 0x10}};
  sent.allowed.address_count = 3;
  sent.allowed.addresses = {MacBytes{0x0A, 1, 2, 3, 4, 5}, MacBytes{0x00, 1, 2, 3, 4, 5}, MacBytes{0xFF, 0xEE, 0, 0, 0, 1}};
  sent.denied = {};
  sent.denied.range_count = 1;
  sent.denied.range_low[0] = {0x10, 0, 0, 0, 0, 0};
  sent.denied.range_high[0] = {0x10, 0, 0, 0, 1, 0};
  sent.denied.address_count = 20;
  for (std::size_t i = 0; i < 20; ++i) sent.denied.addresses[i] = {0xC0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)};
  // The record travels as bytes.
  const auto received = ApConfigRecord::parse(sent.emit());
  ASSERT_TRUE(received);
  page.load(*received);
  EXPECT_THAT(page.entries(kAllowedAddresses), ElementsAre("00:01:02:03:04:05", "0A:01:02:03:04:05",
                                                           "FF:EE:00:00:00:01"));

  for (int g = 0; g < kFilterGroupCount; ++g) {
    const auto group = static_cast<FilterGroup>(g);
    ASSERT_TRUE(page.export_list(group, path(kFilterGroups[g].file_name)));
  }
  EXPECT_EQ(read("AllowedRange.mac"),
            "00:60:B3:00:00:00~00:60:B3:FF:FF:FF\r\n02:00:00:00:00:10~02:00:00:00:00:10\r\n");
  EXPECT_EQ(read("AllowedAddr.mac"), "00:01:02:03:04:05\r\n0A:01:02:03:04:05\r\nFF:EE:00:00:00:01\r\n");

  TabThree other(context);
  for (int g = 0; g < kFilterGroupCount; ++g) {
    const auto group = static_cast<FilterGroup>(g);
    // Each group is enabled on the second page before its file is imported.
    other.set_enabled(group, true);
    ASSERT_TRUE(other.import_list(group, path(kFilterGroups[g].file_name)));
  }
  ApConfigRecord built;
  other.fill(built);
  // Entries go out in list order, so compare the sorted sets of the record.
  ApConfigRecord expected = *received;
  std::swap(expected.allowed.addresses[0], expected.allowed.addresses[1]);
  EXPECT_EQ(built.allowed, expected.allowed);
  EXPECT_EQ(built.denied, expected.denied);
  EXPECT_TRUE(boxes.shown().empty());
}

// A range count of 4 is above that list's limit: the list stays empty, its flag keeps its earlier
// value, and no box is shown. A count of 0 clears a list's flag and a count of 1 sets it.
TEST_F(FilterFixture, LoadingFollowsTheCountsAndAClearedFlagSendsNothing) {
  ApConfigRecord r = good_record();
  r.allowed.range_count = 4;  // above the limit: empty, flag as it was, no message
  r.allowed.address_count = 1;
  r.denied.range_count = 0;
  r.denied.address_count = 1;
  r.denied.addresses[0] = {1, 2, 3, 4, 5, 6};
  page.set_enabled(kAllowedRanges, true);
  page.load(r);
  EXPECT_TRUE(page.entries(kAllowedRanges).empty());
  EXPECT_TRUE(page.enabled(kAllowedRanges));
  EXPECT_FALSE(page.enabled(kDeniedRanges));
  EXPECT_TRUE(page.enabled(kDeniedAddresses));
  EXPECT_TRUE(boxes.shown().empty());

  // A cleared flag sends a count of 0 even though the list still holds its entry.
  page.set_enabled(kDeniedAddresses, false);
  ApConfigRecord built;
  page.fill(built);
  EXPECT_EQ(built.denied.address_count, 0u);
  EXPECT_EQ(built.allowed.address_count, 1u);
  EXPECT_EQ(built.allowed.addresses[0], r.allowed.addresses[0]);

  // Undo goes back to what was loaded.
  page.select(kAllowedAddresses, 0);
  ASSERT_TRUE(page.remove(kAllowedAddresses));
  page.undo();
  EXPECT_EQ(page.entries(kAllowedAddresses).size(), 1u);
  EXPECT_TRUE(page.enabled(kDeniedAddresses));
}

// Before each import, the page gets one entry, so a refused file can be seen to leave the list
// untouched. A good import replaces the list rather than adding to it: 25 lines give the 20 the
// list can hold, a duplicate is kept once, and an empty file empties the list. Lines ending in a
// bare LF, a reversed range, a missing '~' and bytes without one whole entry refuse the whole file
// with one box captioned "MAC Address List".
TEST_F(FilterFixture, ImportTakesWhatTheFileHoldsAndRefusesBadFilesWhole) {
  std::string twenty_five;
  for (int i = 0; i < 25; ++i) twenty_five += mac_text({0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)}) + "\r\n";
  struct Case {
    FilterGroup group;
    std::string bytes;
    std::size_t entries;  // after a good import
    const char* message;  // start of the refusal, or nullptr
  } cases[] = {
      {kAllowedAddresses, twenty_five, 20, nullptr},
      {kAllowedAddresses, "00:00:00:00:00:01\r\n00:00:00:00:00:02", 2, nullptr},  // last line without CR LF
      {kAllowedAddresses, "00:00:00:00:00:01\r\naa:bb:cc:dd:ee:ff\r\n", 2, nullptr},
      {kAllowedAddresses, "00:00:00:00:00:01\r\n00:00:00:00:00:01\r\n", 1, nullptr},  // duplicate kept once
      {kAllowedAddresses, "00:00:00:00:00:01\r\n00:00:00:00:0G:02\r\n", 0,
       "MAC Address List file has an invalid entry.\n"},
      {kAllowedAddresses, "00:00:00:00:00:01\n00:00:00:00:00:02\n", 0, "MAC Address List file has an invalid entry.\n"},
      {kDeniedRanges, "00:00:00:00:01:00~00:00:00:00:00:FF\r\n", 0,
       "Invalid MAC address range(low MAC address is big)\n"},
      {kDeniedRanges, "00:00:00:00:00:FF 00:00:00:00:01:00\r\n", 0, "MAC Address List file has an invalid entry.\n"},
      // An empty file empties the list; bytes without one whole entry are no list.
      {kAllowedAddresses, "", 0, nullptr},
      {kAllowedAddresses, "00:00:00:00", 0, "MAC Address List file holds no complete entry.\n"},
      {kAllowedAddresses, "\r\n", 0, "MAC Address List file holds no complete entry.\n"},
      {kDeniedRanges, "00:00:00:00:00:01~00:00:00:00:00:02", 1, nullptr},
      {kDeniedRanges, "00:00:00:00:00:01\r\n", 0, "MAC Address List file holds no complete entry.\n"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    TabThree p(context);
    ASSERT_TRUE(p.add(c.group, answering(c.group == kDeniedRanges ? "11:11:11:11:11:11~22:22:22:22:22:22"
                                                                  : "11:11:11:11:11:11")));
    write("list.mac", c.bytes);
    if (c.message) {
      EXPECT_FALSE(p.import_list(c.group, path("list.mac"))) << c.bytes;
      ASSERT_EQ(boxes.shown().size(), 1u);
      // rfind(…, 0) == 0 tests that the text starts with the message; what follows it names the
      // file and the line.
      EXPECT_EQ(boxes.shown()[0].text.rfind(c.message, 0), 0u) << boxes.shown()[0].text;
      EXPECT_EQ(boxes.shown()[0].caption, "MAC Address List");
      EXPECT_EQ(p.entries(c.group).size(), 1u);  // unchanged
    } else {
      EXPECT_TRUE(p.import_list(c.group, path("list.mac"))) << c.bytes;
      EXPECT_EQ(p.entries(c.group).size(), c.entries) << c.bytes;
      EXPECT_TRUE(boxes.shown().empty());
    }
  }
}

// /dev/zero never ends, so passing shows that the import stops at its first bad record rather than
// reading the whole input. A folder opens but cannot be read, and the refusal carries EISDIR.
TEST_F(FilterFixture, ImportReadsNoMoreThanTheListCanTakeAndRefusesWhatCannotBeRead) {
  ASSERT_TRUE(page.add(kDeniedAddresses, answering("00:00:00:00:00:01")));
  // Endless bytes: refused at the first record, never read whole.
  EXPECT_FALSE(page.import_list(kDeniedAddresses, "/dev/zero"));
  EXPECT_EQ(boxes.texts().back().rfind("MAC Address List file has an invalid entry.\n(/dev/zero) : line 1", 0), 0u);
  // A folder opens but cannot be read: refused with its cause, not taken as empty.
  EXPECT_FALSE(page.import_list(kDeniedAddresses, folder.string()));
  EXPECT_EQ(boxes.texts().back(),
            "MAC Address List file cannot open.\n(" + folder.string() + ") : " + std::to_string(EISDIR));
  EXPECT_THAT(page.entries(kDeniedAddresses), ElementsAre("00:00:00:00:00:01"));
}

// Exporting an empty list is refused with a message for its kind and creates no file.
TEST_F(FilterFixture, ExportAndImportFailuresNameThePath) {
  EXPECT_FALSE(page.export_list(kAllowedRanges, path("AllowedRange.mac")));
  EXPECT_EQ(boxes.texts().back(), "No MAC Address range to export");
  EXPECT_FALSE(page.export_list(kDeniedAddresses, path("DeniedAddr.mac")));
  EXPECT_EQ(boxes.texts().back(), "No MAC Address to export");
  EXPECT_FALSE(std::filesystem::exists(folder / "AllowedRange.mac"));

  ASSERT_TRUE(page.add(kDeniedAddresses, answering("00:00:00:00:00:01")));
  // A missing folder fails both export and import with ENOENT in the text, and the list keeps its
  // entry.
  const std::string missing = path("no/DeniedAddr.mac");
  EXPECT_FALSE(page.export_list(kDeniedAddresses, missing));
  EXPECT_EQ(boxes.texts().back(),
            "MAC Address List file creation is failed.\n(" + missing + ") : " + std::to_string(ENOENT));
  EXPECT_EQ(boxes.shown().back().caption, "MAC Address List");
  EXPECT_FALSE(page.import_list(kDeniedAddresses, missing));
  EXPECT_EQ(boxes.texts().back(), "MAC Address List file cannot open.\n(" + missing + ") : " + std::to_string(ENOENT));
  EXPECT_THAT(page.entries(kDeniedAddresses), ElementsAre("00:00:00:00:00:01"));
}

}  // namespace
}  // namespace airmast::testing

namespace airmast::testing {
namespace {

// Checks the filter page inside ConfigPageSet. The loaded allowed list goes out in build
// unchanged, and the added denied address is the one entry of the denied list. undo then goes back
// to the lists as they were at build, so the removed address returns.
TEST(FilterPageInTheSet, ApplyBuildsTheListsFromThePageAndUndoGoesBackToTheLastApply) {
  Boxes b;
  platform::FixedOwnAddress own{"192.168.1.20"};
  ConfigPageSet pages{b.context, own};
  pages.load_record(good_record().emit());
  EXPECT_THAT(pages.filters().entries(kAllowedAddresses), ElementsAre("02:00:00:00:00:A1"));
  const auto deny = [](FilterKind, std::string_view) { return std::optional<std::string>("00:60:B3:00:00:09"); };
  pages.filters().set_enabled(kDeniedAddresses, true);
  ASSERT_TRUE(pages.filters().add(kDeniedAddresses, deny));
  const auto built = pages.build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->allowed, good_record().allowed);
  EXPECT_EQ(built->denied.address_count, 1u);
  EXPECT_EQ(built->denied.addresses[0], (MacBytes{0x00, 0x60, 0xB3, 0, 0, 9}));

  pages.filters().select(kDeniedAddresses, 0);
  ASSERT_TRUE(pages.filters().remove(kDeniedAddresses));
  pages.undo();
  EXPECT_THAT(pages.filters().entries(kDeniedAddresses), ElementsAre("00:60:B3:00:00:09"));
}

}  // namespace
}  // namespace airmast::testing
