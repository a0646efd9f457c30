#include "drivers/core/wep/wep_key_loading.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using test::hex;

// Keeps the records written to it; one record id can be made to fail.
class RecordingController : public ControllerPort {
 public:
  std::vector<Record> written;
  std::optional<std::uint16_t> failing_id;

  bool write_record(std::span<const std::uint8_t> bytes) override {
    auto r = Record::parse(bytes);
    if (!r || r->id == failing_id) return false;
    written.push_back(*r);
    return true;
  }
  std::vector<std::uint16_t> ids() const {
    std::vector<std::uint16_t> out;
    for (const auto& r : written) out.push_back(r.id);
    return out;
  }
  const Record& record(std::uint16_t id) const {
    for (const auto& r : written)
      if (r.id == id) return r;
    throw std::out_of_range("record not written");
  }

  // Key loading needs nothing else of the controller.
  bool restart() override { return false; }
  void events_on() override {}
  bool disable_adapter() override { return false; }
  std::uint32_t hold_events() override { return 0; }
  void release_events(std::uint32_t) override {}
  void pause(std::uint32_t) override {}
  bool dump_registers(std::span<std::uint8_t, kRegisterDumpBytes>) override { return false; }
  bool command(const Command&) override { return false; }
  RawCommandResult raw_command(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return {}; }
  RecordReadResult read_record(std::uint16_t, std::span<std::uint8_t>) override { return {}; }
  bool open_memory() override { return false; }
  bool close_memory() override { return false; }
  bool read_memory(std::uint32_t, std::span<std::uint8_t>) override { return false; }
  bool write_memory(std::uint32_t, std::span<const std::uint8_t>) override { return false; }
  bool prepare_transmit() override { return false; }
  bool can_submit() const override { return false; }
  FrameSubmit submit_frame(std::span<const std::uint8_t>) override { return FrameSubmit::Lost; }
};

class WepKeyLoading : public ::testing::Test {
 protected:
  bool load() { return load_wep_keys(mac, {slots, default_key_index, keys_made}, sources, options); }

  std::vector<std::uint8_t> key_record_bytes(int index) const {
    return mac.record(rid::wep_key(index)).data_bytes();
  }

  RecordingController mac;
  WepKeySlots slots;
  std::uint8_t default_key_index = 2;
  std::uint8_t keys_made = 0;
  WepKeySources sources{"", "1a2b3c4d5e", 5, {}};
  WepOptions options{1, 1, 1, 1, 1 << 5};
};

const std::vector<std::uint16_t> all_records = {0xFC23, 0xFC24, 0xFC25, 0xFC26, 0xFC27, 0xFC28};

TEST_F(WepKeyLoading, FirstLoadDerivesTheKeysAndWritesIndexKeysAndFlags) {
  ASSERT_TRUE(load());
  EXPECT_EQ(mac.ids(), all_records);
  EXPECT_EQ(mac.record(0xFC23).data, std::vector<std::uint16_t>{2});
  // Five key bytes travel in three words (length 4), the last byte padded.
  EXPECT_EQ(mac.record(0xFC24).length(), 4);
  EXPECT_EQ(key_record_bytes(0), hex("1a2b3c4d5e00"));
  EXPECT_EQ(key_record_bytes(3), hex("000000000000"));
  EXPECT_EQ(mac.record(0xFC28).data, std::vector<std::uint16_t>{wep_flags_word(options)});
  for (std::size_t i = 0; i < wep_key_count; ++i) EXPECT_TRUE(slots.installed(i)) << i;
  EXPECT_EQ(keys_made, 1);
}

TEST_F(WepKeyLoading, PassPhraseKeysCarryTheirOwnDefaultIndex) {
  sources = {"secret", "", 13, {}};
  ASSERT_TRUE(load());
  const auto expected = keys_from_pass_phrase(test::bytes_of("secret"), 13);
  EXPECT_EQ(mac.record(0xFC23).data, std::vector<std::uint16_t>{0});
  EXPECT_EQ(mac.record(0xFC27).length(), 8);
  auto key3 = key_record_bytes(3);
  key3.resize(13);
  EXPECT_EQ(key3, std::vector<std::uint8_t>(expected.keys[3].begin(), expected.keys[3].end()));
}

// Keys come from the keywords once per adapter: a later bring-up writes the
// slots as they are, including a key a utility set in between.
TEST_F(WepKeyLoading, LaterLoadsKeepTheSlots) {
  ASSERT_TRUE(load());
  const auto utility_key = hex("0102030405");
  slots.install(1, utility_key);
  sources.key_text = "ffffffffff";
  mac.written.clear();

  ASSERT_TRUE(load());
  EXPECT_EQ(mac.ids(), all_records);
  EXPECT_EQ(key_record_bytes(0), hex("1a2b3c4d5e00"));
  EXPECT_EQ(key_record_bytes(1), hex("010203040500"));
}

TEST_F(WepKeyLoading, AFailedWriteStopsLoadingAndReportsFailure) {
  struct Case {
    std::uint16_t failing;
    std::size_t keys_installed;
  };
  const Case cases[] = {{0xFC23, 0}, {0xFC24, 0}, {0xFC26, 2}, {0xFC28, 4}};
  for (const auto& c : cases) {
    RecordingController failing;
    failing.failing_id = c.failing;
    WepKeySlots fresh;
    std::uint8_t index = 0, made = 0;
    EXPECT_FALSE(load_wep_keys(failing, {fresh, index, made}, sources, options)) << std::hex << c.failing;
    EXPECT_EQ(failing.written.size(), static_cast<std::size_t>(c.failing - 0xFC23)) << "nothing after the failure";
    for (std::size_t i = 0; i < wep_key_count; ++i)
      EXPECT_EQ(fresh.installed(i), i < c.keys_installed) << std::hex << c.failing << " key " << i;
  }
}

TEST(WepFlags, WordFromTheOptions) {
  struct Case {
    WepOptions options;
    std::uint16_t word;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0x0000},
      {{1, 0, 0, 0, 0}, 0x0001},
      {{6, 6, 0, 0, 0}, 0x0003},  // firmware decrypts, so it drops unencrypted frames
      {{6, 6, 0, 1, 0}, 0x0081},  // the driver decrypts and does the dropping itself
      {{1, 0, 1, 0, 0}, 0x0011},
      {{1, 1, 1, 1, 3 << 5}, 0x00F1},
      {{0, 0, 0, 0, 2 << 5}, 0x0040},
  };
  for (const auto& c : cases) {
    const auto& o = c.options;
    EXPECT_EQ(wep_flags_word(o), c.word) << int{o.wep_req} << int{o.exclude_unencrypted} << int{o.encrypt_in_driver}
                                         << int{o.decrypt_in_driver} << " factor " << o.wep_factor;
  }
}

}  // namespace
}  // namespace core
