/*
 * Tests the keyword reader and the settings derived from it against a simulated NDIS host. The
 * fixture loads a driver whose only miniport accepts any adapter. Each `read` then initializes a
 * fresh adapter with the given keywords, points `adapter.ndis_handle` at it and runs
 * `core::read_keywords` over one table. `derive()` runs `derive_settings` on the same adapter.
 * `log()` is that adapter's error log. The `AdapterContext` is kept across reads, so tests reset
 * it themselves between cases.
 */
#include "drivers/core/adapter/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ndis/ndis_host.h"

namespace {

using core::AdapterContext;
using core::KeywordDescriptor;
using platform::ErrorLogEntry;

// A miniport that only accepts its adapter, so that the reader can be run
// against that adapter's configuration.
NDIS_STATUS accept(NDIS_STATUS*, unsigned*, const NDIS_MEDIUM*, unsigned, NDIS_HANDLE handle, NDIS_HANDLE) {
  // A static, so the address handed to NdisMSetAttributesEx stays valid after the handler returns.
  static char context = 0;
  NdisMSetAttributesEx(handle, &context, 0, 0, NdisInterfacePcmcia);
  return NDIS_STATUS_SUCCESS;
}
void ignore_halt(NDIS_HANDLE) {}
// Registers a miniport with version 5 and the two handlers above; `load_driver` in the fixture
// expects this status to be success.
NDIS_STATUS entry(void* driver_object, void* registry_path) {
  NDIS_HANDLE wrapper = nullptr;
  NdisInitializeWrapper(&wrapper, driver_object, registry_path, nullptr);
  NdisMiniportCharacteristics ch;
  ch.MajorNdisVersion = 5;
  ch.InitializeHandler = accept;
  ch.HaltHandler = ignore_halt;
  return NdisMRegisterMiniport(wrapper, &ch, sizeof ch);
}

class KeywordsTest : public ::testing::Test {
 protected:
  KeywordsTest() { EXPECT_EQ(host.load_driver(entry), NDIS_STATUS_SUCCESS); }

  // Reads `table` from an adapter configured with `keywords`.
  NDIS_STATUS read(std::span<const KeywordDescriptor> table,
                   const std::vector<std::pair<std::string, std::string>>& keywords,
                   platform::AdapterConfig config = {}) {
    // `config` is a copy, so keywords are added on top of whatever the caller set in it, such as a
    // failing configuration open.
    for (const auto& [name, value] : keywords) config.keywords.set(name, value);
    // Every read initializes a new adapter and replaces `id`, so `derive()` and `log()` always
    // refer to the latest read.
    id = host.initialize_adapter(config).id;
    adapter.ndis_handle = host.adapter_handle(id);
    // Fields of `adapter` that the table does not name keep whatever earlier reads left in them.
    return core::read_keywords(adapter, host.configuration_context(id), table);
  }
  void derive() { core::derive_settings(adapter, host.configuration_context(id)); }
  const platform::RingLog<ErrorLogEntry>& log() const { return host.reports(id).error_log; }

  // Members are built in declaration order; the bus takes the loop and the host takes both, so
  // these must stay in this order.
  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  platform::NdisHost host{loop, bus};
  platform::NdisHost::AdapterId id = 0;
  AdapterContext adapter;
};

// With no keywords every field gets its table default and nothing is logged; the bus table is then
// read on a second adapter into the same context.
TEST_F(KeywordsTest, AnEmptyConfigurationGivesTheDefaults) {
  ASSERT_EQ(read(core::main_keywords(), {}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter.channel, 11u);
  EXPECT_EQ(adapter.network_type, 1);
  EXPECT_EQ(adapter.rts_threshold, 2432u);
  EXPECT_EQ(adapter.frag_threshold, 2432u);
  EXPECT_EQ(adapter.tx_rate, 15u);
  EXPECT_EQ(adapter.ssid, "ANY");
  EXPECT_EQ(adapter.station_name, "KORAL-CE");
  EXPECT_EQ(adapter.vendor_desc, "Corvane Quillon Wireless LAN PC Card");
  EXPECT_EQ(adapter.default_keys, "");
  EXPECT_EQ(adapter.ps_mode, 1);
  EXPECT_EQ(adapter.listen_interval, 3);
  EXPECT_EQ(adapter.authent_alg, 0xFFFF);
  EXPECT_EQ(adapter.preamble_mode, 1);
  EXPECT_EQ(adapter.enable_radio, 1u);
  EXPECT_EQ(adapter.beacon_period, 100);
  EXPECT_EQ(adapter.basic_rates, 3);
  EXPECT_EQ(adapter.supported_rates, 15);
  EXPECT_EQ(adapter.decrypt_in_driver, 1);
  EXPECT_EQ(adapter.default_key_id, 1);
  EXPECT_TRUE(log().empty());

  ASSERT_EQ(read(core::bus_keywords(), {}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter.bus_type, 8);
  EXPECT_EQ(adapter.slot_number, 8u);
}

// Each case reads one keyword into a freshly reset context; `field` widens the checked member so
// all cases compare as 32-bit values.
TEST_F(KeywordsTest, OutOfRangeIntegersAreClampedSilently) {
  struct Case {
    const char* keyword;
    const char* value;
    std::uint32_t expected;
    std::uint32_t (*field)(const AdapterContext&);
  };
  const Case cases[] = {
      {"DSChannel", "0", 1, [](const AdapterContext& a) { return a.channel; }},
      {"DSChannel", "20", 14, [](const AdapterContext& a) { return a.channel; }},
      // Negative text wraps to a large unsigned value, which clamps high.
      {"DSChannel", "-1", 14, [](const AdapterContext& a) { return a.channel; }},
      {"FragThresh", "100", 256, [](const AdapterContext& a) { return a.frag_threshold; }},
      {"RTSThresh", "3000", 2432, [](const AdapterContext& a) { return a.rts_threshold; }},
      // Clamped before it is narrowed to the field's 16 bits.
      {"ATIMWindow", "70000", 65535, [](const AdapterContext& a) { return std::uint32_t{a.atim_window}; }},
      {"BeaconPeriod", "20", 100, [](const AdapterContext& a) { return std::uint32_t{a.beacon_period}; }},
      {"WepReq", "9", 6, [](const AdapterContext& a) { return std::uint32_t{a.wep_req}; }},
      {"TxRate", "0", 1, [](const AdapterContext& a) { return a.tx_rate; }},
      {"EnableRadio", "0", 0, [](const AdapterContext& a) { return a.enable_radio; }},
      // Text that is no number counts as absent.
      {"DSChannel", "six", 11, [](const AdapterContext& a) { return a.channel; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
    // Reset, since `read` does not clear fields that a previous case set.
    adapter = AdapterContext{};
    ASSERT_EQ(read(core::main_keywords(), {{c.keyword, c.value}}), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(c.field(adapter), c.expected);
    EXPECT_TRUE(log().empty());
  }
}

// Values of these keywords have no prefix and are still taken as hexadecimal: "b" gives 11 and
// "3E0" gives 992.
TEST_F(KeywordsTest, HexadecimalKeywordsAreReadAsHexadecimal) {
  ASSERT_EQ(read(core::port_keywords(), {{"InterruptNumber", "b"}, {"IoBaseAddress", "3E0"}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter.keyword_interrupt_number, 0xBu);
  EXPECT_EQ(adapter.keyword_io_base, 0x3E0u);
}

// IoBaseAddress is left out. The single logged entry starts with 1, then carries the failure
// status, the tag and a fixed code.
TEST_F(KeywordsTest, AMissingRequiredKeywordFailsTheReadWithItsIndex) {
  EXPECT_EQ(read(core::port_keywords(), {{"InterruptNumber", "5"}}), NDIS_STATUS_FAILURE);
  EXPECT_EQ(log(), (std::vector<ErrorLogEntry>{
                       {NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER, {1, NDIS_STATUS_FAILURE, core::kParmTag, 0x1DA}}}));
}

TEST_F(KeywordsTest, AnUnreadableConfigurationFails) {
  platform::AdapterConfig config;
  // Makes the host fail to open the adapter's configuration, so no keyword is read at all.
  config.fail_open_configuration = true;
  EXPECT_EQ(read(core::main_keywords(), {}, config), NDIS_STATUS_FAILURE);
  EXPECT_EQ(log(), (std::vector<ErrorLogEntry>{
                       {NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION, {NDIS_STATUS_FAILURE, core::kParmTag, 0x1A0}}}));
}

// Each table breaks one field of an otherwise usable DSChannel entry. Each must fail the read and
// log one unsupported-configuration entry. Each must also leave `channel` at 0, so nothing is
// written before the refusal.
TEST_F(KeywordsTest, ATableWithAnUnknownTypeOrWidthIsRefused) {
  using C = AdapterContext;
  // Positional fields: the third is the type (4 here), the fifth the width (4), then the member,
  // default and the range 1 to 14.
  const KeywordDescriptor bad_type[] = {{u"DSChannel", 0, 4, 0, 4, &C::channel, 11, nullptr, 1, 14}};
  const KeywordDescriptor bad_width[] = {{u"DSChannel", 0, 0, 0, 3, &C::channel, 11, nullptr, 1, 14}};
  // A width that names another member size than the field's own.
  const KeywordDescriptor wrong_width[] = {{u"DSChannel", 0, 0, 0, 1, &C::channel, 11, nullptr, 1, 14}};
  for (auto table : {std::span<const KeywordDescriptor>(bad_type), std::span<const KeywordDescriptor>(bad_width),
                     std::span<const KeywordDescriptor>(wrong_width)}) {
    adapter = AdapterContext{};
    EXPECT_EQ(read(table, {{"DSChannel", "5"}}), NDIS_STATUS_FAILURE);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].code, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION);
    EXPECT_EQ(adapter.channel, 0u);
  }
}

// A fourth field of 1 stores text wide: "Lab" becomes six bytes, each character followed by a zero
// byte. The "AB" default of an absent keyword is widened the same way.
TEST_F(KeywordsTest, StringsKeepTheirTextNarrowOrWide) {
  using C = AdapterContext;
  const KeywordDescriptor wide[] = {{u"SSID", 0, core::keyword_type::kString, 1, 0, &C::ssid, 0, nullptr, 0, 0},
                                    {u"StationName", 0, core::keyword_type::kString, 1, 0, &C::station_name, 0,
                                     "AB", 0, 0}};
  ASSERT_EQ(read(wide, {{"SSID", "Lab"}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter.ssid, std::string("L\0a\0b\0", 6));
  EXPECT_EQ(adapter.station_name, std::string("A\0B\0", 4));

  adapter = AdapterContext{};
  const std::string long_ssid(40, 'x');
  // A 40-character SSID is kept whole. An empty StationName stays empty instead of falling back to
  // the default.
  ASSERT_EQ(read(core::main_keywords(), {{"SSID", long_ssid}, {"StationName", ""}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter.ssid, long_ssid) << "the record cuts at 32, the setting keeps what was configured";
  EXPECT_EQ(adapter.station_name, "");
}

// NetworkType 0 gives port type 0, or 4 with IBSSInDriver. Type 1 gives port type 1. Types 2 and 3
// both become 3. WepReq 6 gives a key length of 13; other values give 5.
TEST_F(KeywordsTest, DerivedSettingsFollowTheKeywords) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> keywords;
    std::uint8_t network_type;
    std::uint32_t port_type;
    std::uint8_t key_length;
  };
  const Case cases[] = {
      {{{"NetworkType", "0"}}, 0, 0, 5},
      {{{"NetworkType", "0"}, {"IBSSInDriver", "1"}}, 0, 4, 5},
      {{{"NetworkType", "1"}, {"IBSSInDriver", "1"}}, 1, 1, 5},
      {{{"NetworkType", "2"}, {"WepReq", "6"}}, 3, 3, 13},
      {{{"NetworkType", "3"}, {"WepReq", "2"}}, 3, 3, 5},
  };
  for (const Case& c : cases) {
    adapter = AdapterContext{};
    ASSERT_EQ(read(core::main_keywords(), c.keywords), NDIS_STATUS_SUCCESS);
    derive();
    EXPECT_EQ(adapter.network_type, c.network_type);
    EXPECT_EQ(adapter.port_type, c.port_type);
    EXPECT_EQ(adapter.key_length, c.key_length);
    // Whatever WepReq was read, `exclude_unencrypted` is expected to equal it.
    EXPECT_EQ(adapter.exclude_unencrypted, adapter.wep_req);
  }
}

// WEPFactor 3 yields 0x60 and a repeat factor of 100. DefaultKeyId is lowered by one (4 to 3, and
// the default 1 to 0). A colon-separated address fills all six bytes.
TEST_F(KeywordsTest, DerivedWepFactorKeyIdAndAddress) {
  ASSERT_EQ(read(core::main_keywords(),
                 {{"WEPFactor", "3"}, {"DefaultKeyId", "4"}, {"NetworkAddress", "02:11:22:33:44:55"}}),
            NDIS_STATUS_SUCCESS);
  derive();
  EXPECT_EQ(adapter.wep_factor, 0x60);
  EXPECT_EQ(adapter.iv_repeat_factor, 100);
  EXPECT_EQ(adapter.default_key_id, 3);
  EXPECT_EQ(adapter.configured_address, (core::MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));

  adapter = AdapterContext{};
  // Five bytes of hex leave the configured address all zero, and without WEPFactor the repeat
  // factor stays 1.
  ASSERT_EQ(read(core::main_keywords(), {{"NetworkAddress", "0211223344"}}), NDIS_STATUS_SUCCESS);
  derive();
  EXPECT_EQ(adapter.configured_address, core::MacAddress{}) << "an address of other than 6 bytes is not used";
  EXPECT_EQ(adapter.iv_repeat_factor, 1);
  EXPECT_EQ(adapter.default_key_id, 0);
}

// Pairs of TxRate and the rate both IBSS fields must take, in the units where 22 is 11 Mbit/s; 2
// and 3 both give 4, and 8 and 15 both give 22.
TEST_F(KeywordsTest, TxRateFixesTheDriverManagedIbssRates) {
  const std::pair<const char*, std::uint8_t> cases[] = {{"8", 22}, {"4", 11}, {"1", 2}, {"2", 4}, {"3", 4}, {"15", 22}};
  for (const auto& [tx_rate, rate] : cases) {
    adapter = AdapterContext{};
    ASSERT_EQ(read(core::main_keywords(), {{"TxRate", tx_rate}, {"IBSSInDriver", "1"}, {"NetworkType", "0"}}),
              NDIS_STATUS_SUCCESS);
    derive();
    EXPECT_EQ(adapter.watch.ibss_rate, rate) << tx_rate;
    EXPECT_EQ(adapter.watch.ibss_basic_rate, rate) << tx_rate;
  }
  adapter = AdapterContext{};
  ASSERT_EQ(read(core::main_keywords(), {{"TxRate", "4"}}), NDIS_STATUS_SUCCESS);
  derive();
  EXPECT_EQ(adapter.watch.ibss_rate, 22) << "without IBSSInDriver the rates stay at 11 Mbit/s";
}

}  // namespace
