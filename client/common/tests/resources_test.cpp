/*
 * Checks that the resource library and the built-in table both hold every resource the programs
 * use, through one shared check, expect_complete. It also checks that loading picks the library,
 * falls back without it, follows KORAL_RESOURCES and stays valid across moves. KORALRES_FILE names
 * the resource library and KORALIOC_FILE a library without its table.
 */
#include "client/common/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

namespace client {
namespace {

// Every number the programs take from the library.
const std::vector<std::uint32_t> kTextIds = {16384, 16385, 16386, 16387, 16388, 16389, 16392, 16393, 16399,
                                             16402, 16403, 16404, 16405, 16406, 16407, 16408, 16411, 16412,
                                             16413, 16414, 16415, 16416, 16417, 16418, 16419, 16420, 16421,
                                             16435, 16436, 16437, 16438, 16439, 16441, 16444, 16445};
const std::vector<std::uint32_t> kDialogIds = {256, 258, 264, 265, 266, 267, 268, 269, 270, 271, 273, 990};

// Counts printf conversions: each '%' followed by something other than '%' counts once, and "%%"
// counts nothing. "%d of %d%%" gives 2, and a lone trailing '%' is not counted.
int conversions(std::string_view text) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] != '%') ++n;
    // Skips the character after '%', so the second '%' of "%%" is not taken as the start of a new
    // conversion.
    ++i;
  }
  return n;
}

void expect_complete(const Resources& r) {
  for (const auto id : kTextIds) {
    const auto text = r.text(id);
    ASSERT_TRUE(text) << id;
    EXPECT_FALSE(text->empty()) << id;
    EXPECT_NE((*text)[0], ' ') << id << ": a leading blank would get the product name put in front";
  }
  // The texts formatted with one number have exactly one conversion, and those shown as they stand none.
  for (std::uint32_t id = 16384; id <= 16388; ++id) EXPECT_EQ(conversions(*r.text(id)), 1) << id;
  for (const auto id : {16435u, 16436u}) EXPECT_EQ(conversions(*r.text(id)), 1) << id;
  for (const auto id : {16389u, 16392u, 16393u, 16399u, 16402u, 16441u, 16437u, 16438u, 16439u}) {
    EXPECT_EQ(conversions(*r.text(id)), 0) << id;
  }
  char tip[64];
  std::snprintf(tip, sizeof tip, r.text(16388)->c_str(), 80);
  // Text 16388 has to show a literal percent sign after the number, which is written as "%%" after
  // its one conversion.
  EXPECT_NE(std::string(tip).find("80%"), std::string::npos) << tip;
  // Id 1 is not in the table, so text() returns no value.
  EXPECT_FALSE(r.text(1));

  for (const auto id : kDialogIds) {
    const auto* d = r.dialog(id);
    ASSERT_NE(d, nullptr) << id;
    EXPECT_GT(d->control_count, 0u) << id;
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < d->control_count; ++i) {
      // Control names are unique within a dialog, and each control lies inside the dialog's width
      // and height in dialog units.
      EXPECT_TRUE(names.insert(d->controls[i].name).second) << id << ": two controls named " << d->controls[i].name;
      EXPECT_LE(d->controls[i].x + d->controls[i].width, d->width) << id << " " << d->controls[i].name;
      EXPECT_LE(d->controls[i].y + d->controls[i].height, d->height) << id << " " << d->controls[i].name;
    }
  }
  // The tray's exit question holds its check box; the link page its radio button.
  auto has = [&](std::uint32_t id, std::string_view name) {
    // d is not checked here; the ids passed in are all in kDialogIds, which were checked non-null
    // above.
    const auto* d = r.dialog(id);
    for (std::size_t i = 0; i < d->control_count; ++i) {
      if (d->controls[i].name == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(258, "remove_from_startup"));
  // Each page's two forms hold the controls of its page: configuration
  // 264/268, WEP 265/269, About 266/270, link status 267/271, PC Card 273.
  const std::vector<std::pair<std::vector<std::uint32_t>, std::vector<const char*>>> pages = {
      {{264, 268}, {"profile", "ssid", "network_type", "channel", "channel_spin", "rate", "power_save", "defaults",
                    "undo", "apply"}},
      {{265, 269}, {"wep_enable", "key_length_64", "key_length_128", "format_text", "format_hex", "entry_phrase",
                    "pass_phrase", "entry_keys", "key_1", "key_4", "default_key_1", "default_key_4", "undo", "apply"}},
      {{266, 270}, {"maker", "product", "applet_version", "driver_version", "driver_date", "firmware_version",
                    "mac_address"}},
      {{267, 271}, {"link_state", "quality", "quality_bar", "signal", "signal_bar", "rate", "channel", "sent",
                    "received", "radio", "restart"}},
      {{273}, {"io_base", "irq", "undo", "apply"}},
  };
  for (const auto& [ids, names] : pages)
    for (const auto id : ids)
      for (const auto* name : names) EXPECT_TRUE(has(id, name)) << id << " " << name;

  const auto* menu = r.menu(129);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popup_count, 3u);
  // Only the first two of the three popups are checked for these commands.
  for (std::size_t p = 0; p < 2; ++p) {
    std::set<std::uint32_t> commands;
    for (std::size_t i = 0; i < menu->popups[p].item_count; ++i) commands.insert(menu->popups[p].items[i].command);
    for (const auto c : {32768u, 32782u, 32778u, 32779u, 32769u}) EXPECT_TRUE(commands.count(c)) << p << " " << c;
  }

  const auto* program = r.icon(128);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->width, 32);
  std::set<std::vector<std::uint32_t>> drawn;
  for (std::uint32_t id = 512; id <= 519; ++id) {
    const auto* icon = r.icon(id);
    ASSERT_NE(icon, nullptr) << id;
    ASSERT_EQ(icon->width, 16);
    ASSERT_EQ(icon->height, 16);
    // Copies all 256 pixels of each 16 by 16 icon; the set drops duplicates, so a size of 8 means
    // no two icons are the same.
    drawn.insert(std::vector<std::uint32_t>(icon->argb, icon->argb + 256));
  }
  EXPECT_EQ(drawn.size(), 8u) << "every link icon looks different";
}

TEST(ResourcesTest, TheLibraryLoadedByItsFileHoldsEveryResourceOfTheContract) {
  const Resources r = Resources::load_from(KORALRES_FILE);
  EXPECT_TRUE(r.from_library());
  EXPECT_EQ(r.origin(), KORALRES_FILE);
  expect_complete(r);
}

TEST(ResourcesTest, WithoutTheLibraryTheProgramsOwnResourcesServe) {
  // A path that cannot be opened falls back to the built-in table.
  const Resources missing = Resources::load_from("/nonexistent/libKORALRES.so");
  EXPECT_FALSE(missing.from_library());
  EXPECT_EQ(missing.origin(), "built-in");
  expect_complete(missing);
  // A library without the table is no resource library either.
  const Resources foreign = Resources::load_from(KORALIOC_FILE);
  EXPECT_FALSE(foreign.from_library());
}

TEST(ResourcesTest, TheSettingNamesTheLibraryAndMovesKeepItLoaded) {
  ::setenv("KORAL_RESOURCES", KORALRES_FILE, 1);
  Resources r = Resources::load();
  EXPECT_TRUE(r.from_library());
  // r loses its handle, and moved keeps both the library and its table.
  Resources moved = std::move(r);
  EXPECT_TRUE(moved.from_library());
  EXPECT_TRUE(moved.text(16402));
  ::setenv("KORAL_RESOURCES", "/nonexistent.so", 1);
  // Move assignment closes the earlier library and takes the built-in table, which still has the
  // text.
  moved = Resources::load();
  EXPECT_FALSE(moved.from_library());
  EXPECT_TRUE(moved.text(16402));
}

}  // namespace
}  // namespace client
