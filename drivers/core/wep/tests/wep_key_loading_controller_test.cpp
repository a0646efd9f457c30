// Key loading through the PC Card register layer into the substitute
// controller: the records must arrive whole, with the firmware's own write
// check, as the firmware keeps them.

#include <gtest/gtest.h>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/wep/wep_key_loading.h"
#include "drivers/pccard/register_layer.h"
#include "platform/bus/io_bus.h"
#include "platform/loop/loop.h"
#include "sim/mac/pc_card.h"

namespace core {
namespace {

class WepKeysOnTheController : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kBase = 0x300;

  bool load() {
    return load_wep_keys(layer, {slots, default_key_index, keys_made}, sources, options);
  }
  std::vector<std::uint16_t> firmware_record(std::uint16_t id) {
    return card.firmware().record(id).value_or(std::vector<std::uint16_t>{});
  }

  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  sim::PcCard card{bus, kBase};
  pccard::RegisterLayer layer{bus, kBase, pccard::BusMode::Ports};

  WepKeySlots slots;
  std::uint8_t default_key_index = 0;
  std::uint8_t keys_made = 0;
  WepKeySources sources{"Bz", "", 13, {}};
  WepOptions options{6, 6, 1, 1, 1 << 5};
};

TEST_F(WepKeysOnTheController, KeysIndexAndFlagsLandInTheFirmwareRecords) {
  ASSERT_TRUE(card.insert());
  ASSERT_TRUE(load());
  const auto keys = keys_from_pass_phrase(std::span(reinterpret_cast<const std::uint8_t*>("Bz"), 2), 13);
  const Record expected_key = bytes_record(rid::wep_key(2), std::span(keys.keys[2]).first(13));
  EXPECT_EQ(firmware_record(rid::wep_key(2)), expected_key.data);
  EXPECT_EQ(firmware_record(rid::kDefaultKeyIndex), std::vector<std::uint16_t>{0});
  EXPECT_EQ(firmware_record(rid::kWepFlags), std::vector<std::uint16_t>{0x00B1});
}

TEST_F(WepKeysOnTheController, AKeyTheFirmwareDoesNotTakeFailsTheLoading) {
  ASSERT_TRUE(card.insert());
  card.firmware().set_readback_corrupt(rid::wep_key(1), true);
  EXPECT_FALSE(load());
  EXPECT_TRUE(slots.installed(0));
  EXPECT_FALSE(slots.installed(1));
  EXPECT_FALSE(card.firmware().record(rid::kWepFlags).has_value());
}

TEST_F(WepKeysOnTheController, APulledCardFailsTheLoading) {
  card.remove();
  EXPECT_FALSE(load());
  for (std::size_t i = 0; i < wep_key_count; ++i) EXPECT_FALSE(slots.installed(i));
}

}  // namespace
}  // namespace core
