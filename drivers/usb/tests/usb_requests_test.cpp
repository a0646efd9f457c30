// What the USB adapter answers beyond the PC Card's requests, through the
// miniport's own handlers in the host, over the substitute controller's
// message front-end: the longer supported list, the 802.11 identifiers,
// scanning, the port disable and the power states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/usb/koralusb.h"
#include "drivers/usb/tests/usb_miniport_fixture.h"
#include "drivers/usb/usb_oids.h"
#include "platform/bytes/byte_order.h"
#include "platform/ndis/ndis_host.h"
#include "platform/usb/usb_bus.h"
#include "sim/mac/usb_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using usb_test::Keywords;
using Records = std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>>;

// Splits v into four bytes, least significant first. For example, 2437000 (0x252F88) becomes 88 2F
// 25 00. Every 32-bit field in the expected answers below is built this way.
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
// Takes the left operand by value, so the caller's vector is never changed. Chains such as le32(5)
// + text("Koral") + zeros(27) therefore build a fresh buffer from left to right.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes zeros(std::size_t n) { return Bytes(n, 0); }
// Copies the characters only, with no terminating zero, so a length such as le32(5) for "Koral"
// matches the bytes that follow it.
Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// Overwritten in the simulated firmware before load. In the tests below, only the last of its five
// words differs: 7 makes the adapter wireless and 6 leaves every 802.11 identifier unsupported.
constexpr std::uint16_t kFirmwareLevelRecord = 0xFD21;
// The one record a scan writes. The scan test expects 19 words that begin 0xFFFF, 2 and are zero
// after that.
constexpr std::uint16_t kScanRecord = 0xFCE5;

// One finished query. Here done is what the driver wrote, needed is what it asked for when the
// buffer was too small, and bytes is the buffer cut down to done.
struct Answer {
  NDIS_STATUS status = 0;
  unsigned done = 0;
  unsigned needed = 0;
  Bytes bytes;  // the first `done` bytes of the buffer
};

// Drives requests through the host against the simulated USB device and reads back what the
// device's controller logged. Tests derived from it call start first and then issue one request at
// a time.
class UsbRequests : public usb_test::UsbMiniport {
 protected:
  // Loads the driver and brings one adapter up with these keywords, on a
  // firmware whose records were changed first.
  void start(const Keywords& keywords = {}, const Records& records = {}) {
    // The records are changed before load, so the driver reads the changed values during
    // initialize. Changing them later would only affect reads made after that point.
    for (const auto& [rid, data] : records) device.firmware().set_record(rid, data);
    ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(initialize(keywords), NDIS_STATUS_SUCCESS);
    // Lets the bring-up finish, so the first query sees a running adapter rather than one still
    // being set up.
    settle();
  }

  // Advances the loop one simulated second at a time and settles after each step. Per-second work,
  // such as the RSSI hold and the four-second scan give-up, is then done before the next second
  // starts.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      loop.run_for(std::chrono::seconds(1));
      settle();
    }
  }
  // Runs fn against the firmware and its USB front-end, then settles. Whatever fn injected or
  // changed has therefore reached the driver before the test goes on.
  void firmware(const std::function<void(sim::MacFirmware&, sim::MacUsbFrontEnd&)>& fn) {
    device.with_firmware(fn);
    settle();
  }

  // A request that needs the adapter pends: its end, once the bus answered
  // and the completion timer ran (`before` completions were made earlier).
  platform::NdisHost::RequestResult ended(platform::NdisHost::RequestResult r, std::size_t before) {
    // A request answered at once is returned as it is; only a pending one is waited for.
    if (r.status != NDIS_STATUS_PENDING) return r;
    // Settles up to 100 times, stopping as soon as the completion count grows past before.
    for (int i = 0; i < 100 && reports().request_completions.size() == before; ++i) settle();
    // No new completion arrived. The helper records a non-fatal failure and returns a
    // value-initialized result, so the test's own checks on it then fail too.
    if (reports().request_completions.size() == before) {
      ADD_FAILURE() << "the pended request never ended";
      return {};
    }
    // The newest completion is taken as this request's end. Because the helpers issue one request
    // at a time, only this request can have added it.
    const auto& end = reports().request_completions.back();
    return {end.status, end.done, end.needed};
  }
  Answer query(NDIS_OID oid, std::size_t size) {
    // The buffer is filled with 0xEE, so any zero padding in an answer, such as the 27 zeros after
    // "Koral", must have been written by the driver.
    Bytes buffer(size, 0xEE);
    const std::size_t before = reports().request_completions.size();
    const auto r = ended(host.query_information(id, oid, buffer.data(), static_cast<unsigned>(size)), before);
    // Keeps the bytes within the buffer even if done were reported larger than the buffer.
    buffer.resize(std::min<std::size_t>(r.done, size));
    return {r.status, r.done, r.needed, buffer};
  }
  // The value is a parameter that lives until ended returns. Its data therefore stays valid while
  // a pended set waits for the bus and the completion timer.
  platform::NdisHost::RequestResult set(NDIS_OID oid, Bytes value) {
    const std::size_t before = reports().request_completions.size();
    return ended(host.set_information(id, oid, value.data(), static_cast<unsigned>(value.size())), before);
  }

  // Records the controller took since `from` (an index into its log).
  std::vector<sim::WrittenRecord> writes_since(std::size_t from) {
    // Settles the bus first, so every OUT message already sent has reached the firmware's log
    // before it is read.
    bus.settle();
    const auto& log = device.firmware().record_log();
    // The start index is clamped to the log's size, so an index past the end gives an empty list
    // instead of an out-of-range iterator.
    return {log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end()};
  }
  std::size_t writes() {
    bus.settle();
    return device.firmware().record_log().size();
  }
  // Returns the command codes the firmware received from index from onward, in the order received.
  std::vector<std::uint16_t> commands_since(std::size_t from) {
    bus.settle();
    std::vector<std::uint16_t> codes;
    const auto& log = device.firmware().command_log();
    for (std::size_t i = from; i < log.size(); ++i) codes.push_back(log[i].code);
    return codes;
  }
  std::size_t commands() {
    bus.settle();
    return device.firmware().command_log().size();
  }
  // An information frame (length, type, contents) as the firmware sends it.
  void inform(const Bytes& frame) {
    // Puts the same two header bytes, 00 80, in front of the frame as the raw messages injected in
    // the inbox test. The frame itself starts with its word count, for example le16(2) +
    // le16(0xF200) + le16(1) for the link report.
    firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) { front.inject(Bytes{0x00, 0x80} + frame); });
  }

};

// ---- the supported list and the physical medium

TEST_F(UsbRequests, SupportedListIsThePcCardListThenMachineNameAndThe80211Identifiers) {
  start();
  // These are the 16 identifiers expected after the PC Card's list, in exactly this order.
  const std::vector<NDIS_OID> added = {0x0001021A, 0x0D010101, 0x0D010102, 0x0D010204, 0x0D010206, 0x0D010217,
                                       0x0D01011A, 0x0D010108, 0x0D01020E, 0x0D010211, 0x0D010113, 0x0D01011B,
                                       0x0D010114, 0x0D010115, 0x0D010118, 0x0D01011C};
  const Answer a = query(OID_GEN_SUPPORTED_LIST, 1024);
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  // 88 PC Card identifiers plus 16 added ones, at 4 bytes each, make (88 + 16) × 4 = 416 bytes.
  ASSERT_EQ(a.done, (88u + 16u) * 4u);
  std::vector<NDIS_OID> listed;
  for (std::size_t i = 0; i < a.done; i += 4) listed.push_back(platform::get_le32(a.bytes, i));
  // The first 88 entries must equal the PC Card's list in the same order.
  const auto pc_card = core::supported_oids();
  EXPECT_TRUE(std::equal(pc_card.begin(), pc_card.end(), listed.begin()));
  EXPECT_EQ(std::vector<NDIS_OID>(listed.begin() + 88, listed.end()), added);

  // 415 bytes is one short of 416. The driver writes nothing and asks for the whole 416, not a
  // partial list.
  const Answer short_buffer = query(OID_GEN_SUPPORTED_LIST, 415);
  EXPECT_EQ(short_buffer.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(short_buffer.needed, 416u);
}

TEST_F(UsbRequests, PhysicalMediumIsWirelessFromFirmwareLevel7EvenWhenRegisteredAs50) {
  // Set before start, so the adapter registers under 5.0 from the beginning.
  host.set_ndis_version(5, 0);
  start({}, {{kFirmwareLevelRecord, {0x001F, 1, 1, 7, 7}}});
  // The 4-byte answer is 1 here; below firmware level 7 it is 0, as the next test shows.
  EXPECT_EQ(query(OID_GEN_PHYSICAL_MEDIUM, 4).bytes, le32(1));
}

TEST_F(UsbRequests, BelowFirmwareLevel7Every80211IdentifierIsNotSupportedAndNothingReachesTheAdapter) {
  start({{"NetworkType", "3"}}, {{kFirmwareLevelRecord, {0x001F, 1, 1, 7, 6}}});
  EXPECT_EQ(query(OID_GEN_PHYSICAL_MEDIUM, 4).bytes, le32(0));
  // These baselines let the loop below prove that no record write and no command reached the
  // firmware.
  const std::size_t sent = writes();
  const std::size_t issued = commands();
  // Skips the 88 PC Card entries and the machine-name entry that follows them. That leaves the 15
  // 802.11 identifiers of the 104-entry list.
  for (const NDIS_OID oid : std::span(usb::supported_oids()).subspan(89)) {
    SCOPED_TRACE(oid);
    EXPECT_EQ(query(oid, 512).status, NDIS_STATUS_NOT_SUPPORTED);
    // A 32-byte zero value is enough for any of these sets to pass a length check, so the refusal
    // cannot come from the value's size.
    EXPECT_EQ(set(oid, zeros(32)).status, NDIS_STATUS_NOT_SUPPORTED);
  }
  EXPECT_EQ(writes(), sent);
  EXPECT_EQ(commands(), issued);
}

// ---- the 802.11 query answers

struct QueryCase {
  const char* name;
  Keywords keywords;
  Records records;
  NDIS_OID oid;
  std::size_t buffer;
  NDIS_STATUS status;
  // Compared only on success; refusals check status and needed alone.
  Bytes answer;  // success: the bytes; too short: empty
  unsigned needed;
};

// Each QueryCase starts its own adapter with its keywords and records, and then makes a single
// query.
class UsbQueryAnswers : public UsbRequests, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(UsbQueryAnswers, Answer) {
  const QueryCase& c = GetParam();
  start(c.keywords, c.records);
  const Answer a = query(c.oid, c.buffer);
  EXPECT_EQ(a.status, c.status);
  EXPECT_EQ(a.needed, c.needed);
  // On a refusal the buffer contents are not checked, because the driver's bytes then carry no
  // meaning.
  if (c.status == NDIS_STATUS_SUCCESS) {
    EXPECT_EQ(a.bytes, c.answer);
  }
}

// Follows the 32-byte 802.11 configuration layout: length, beacon period, ATIM window, frequency
// in kHz, then a 16-byte frequency-hopping part of which only its length is filled. For channel 6,
// 2412000 + 5000 × (6 − 1) = 2437000.
const Bytes kConfiguration6 = le32(32) + le32(200) + le32(3) + le32(2437000) + le32(16) + zeros(12);

// Worked cases: an SSID answer is 4 + 32 = 36 bytes, so 35 bytes is refused with needed 36.
// Channel 14 answers 2484000 rather than continuing the 5 MHz steps. An RSSI word of 0xFFC4 widens
// to 0xFFFFFFC4, while a one-word record fails. The BSSID words 0x1102, 0x3322, 0x5544 give the
// bytes 02 11 22 33 44 55, low byte first.
INSTANTIATE_TEST_SUITE_P(
    Table, UsbQueryAnswers,
    ::testing::Values(
        QueryCase{"SsidCountedAndPadded", {{"SSID", "Koral"}}, {}, OID_802_11_SSID, 36, NDIS_STATUS_SUCCESS,
                  le32(5) + text("Koral") + zeros(27), 36},
        QueryCase{"SsidShortBuffer", {{"SSID", "Koral"}}, {}, OID_802_11_SSID, 35, NDIS_STATUS_BUFFER_TOO_SHORT, {}, 36},
        QueryCase{"NetworkTypeInUse", {}, {}, OID_802_11_NETWORK_TYPE_IN_USE, 4, NDIS_STATUS_SUCCESS, le32(1), 4},
        QueryCase{"IndependentFromNetworkType0", {{"NetworkType", "0"}}, {}, OID_802_11_INFRASTRUCTURE_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(0), 4},
        QueryCase{"InfrastructureFromNetworkType1", {{"NetworkType", "1"}}, {}, OID_802_11_INFRASTRUCTURE_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(1), 4},
        QueryCase{"AutomaticFromNetworkType3", {{"NetworkType", "3"}}, {}, OID_802_11_INFRASTRUCTURE_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(2), 4},
        QueryCase{"RatesOfTheMaskInOrder", {{"SupportedRates", "11"}}, {}, OID_802_11_SUPPORTED_RATES, 8,
                  NDIS_STATUS_SUCCESS, Bytes{2, 4, 22, 0, 0, 0, 0, 0}, 8},
        QueryCase{"ConfigurationOfChannel6",
                  {{"DSChannel", "6"}, {"BeaconPeriod", "200"}, {"ATIMWindow", "3"}},
                  {},
                  OID_802_11_CONFIGURATION,
                  32,
                  NDIS_STATUS_SUCCESS,
                  kConfiguration6,
                  32},
        QueryCase{"Channel14IsApart", {{"DSChannel", "14"}}, {}, OID_802_11_CONFIGURATION, 32, NDIS_STATUS_SUCCESS,
                  le32(32) + le32(100) + le32(0) + le32(2484000) + le32(16) + zeros(12), 32},
        QueryCase{"OpenWithoutWep", {{"WepReq", "0"}, {"AuthentAlg", "2"}}, {}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(0), 4},
        QueryCase{"OpenByAuthentAlg1", {{"WepReq", "2"}, {"AuthentAlg", "1"}}, {}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(0), 4},
        QueryCase{"SharedByAuthentAlg2", {{"WepReq", "2"}, {"AuthentAlg", "2"}}, {}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(1), 4},
        QueryCase{"FirmwareSaysOpen", {{"WepReq", "2"}}, {{0xFD8A, {0}}}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(0), 4},
        QueryCase{"FirmwareSaysShared", {{"WepReq", "2"}}, {{0xFD8A, {1}}}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(1), 4},
        QueryCase{"FirmwareSaysSomethingElse", {{"WepReq", "2"}}, {{0xFD8A, {7}}}, OID_802_11_AUTHENTICATION_MODE, 4,
                  NDIS_STATUS_SUCCESS, le32(2), 4},
        QueryCase{"WepNotCapable", {{"WepReq", "2"}}, {{0xFD4F, {0}}}, OID_802_11_WEP_STATUS, 4, NDIS_STATUS_SUCCESS,
                  le32(3), 4},
        QueryCase{"WepDisabled", {{"WepReq", "0"}}, {}, OID_802_11_WEP_STATUS, 4, NDIS_STATUS_SUCCESS, le32(1), 4},
        QueryCase{"WepEnabledWithItsKey", {{"WepReq", "2"}}, {}, OID_802_11_WEP_STATUS, 4, NDIS_STATUS_SUCCESS,
                  le32(0), 4},
        QueryCase{"RssiSignExtended", {}, {{0xFD51, {0, 0xFFC4}}}, OID_802_11_RSSI, 4, NDIS_STATUS_SUCCESS,
                  le32(0xFFFFFFC4), 4},
        QueryCase{"RssiRecordTooShort", {}, {{0xFD51, {0}}}, OID_802_11_RSSI, 4, NDIS_STATUS_FAILURE, {}, 0},
        QueryCase{"BssidWhileDisconnected", {{"NetworkType", "1"}}, {}, OID_802_11_BSSID, 6,
                  NDIS_STATUS_ADAPTER_NOT_READY, {}, 0},
        QueryCase{"BssidOfTheFirmware", {{"NetworkType", "3"}}, {{0xFD42, {0x1102, 0x3322, 0x5544}}}, OID_802_11_BSSID,
                  6, NDIS_STATUS_SUCCESS, Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 6},
        QueryCase{"ScanIsNotRead", {}, {}, OID_802_11_BSSID_LIST_SCAN, 4, NDIS_STATUS_NOT_SUPPORTED, {}, 0},
        QueryCase{"KeysAreNotRead", {}, {}, OID_802_11_ADD_WEP, 64, NDIS_STATUS_NOT_SUPPORTED, {}, 0},
        QueryCase{"NoAuxiliaryPort", {}, {}, OID_PRIV_AUX_PORT_ENABLE, 4, NDIS_STATUS_NOT_SUPPORTED, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shows the pend directly: the first call returns PENDING, one settle produces exactly one
// completion, and that completion has filled the caller's own buffer.
TEST_F(UsbRequests, AQueryThatNeedsTheAdapterPendsAndCompletesWithTheAnswer) {
  start({{"NetworkType", "3"}}, {{0xFD42, {0x1102, 0x3322, 0x5544}}});
  Bytes buffer(6, 0);
  ASSERT_EQ(host.query_information(id, OID_802_11_BSSID, buffer.data(), 6).status, NDIS_STATUS_PENDING);
  settle();
  ASSERT_EQ(reports().request_completions.size(), 1u);
  EXPECT_EQ(reports().request_completions.back().status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(reports().request_completions.back().done, 6u);
  EXPECT_EQ(buffer, (Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST_F(UsbRequests, RssiIsHeldForASecondThenMeasuredAgain) {
  // -50 is stored as the 16-bit word 0xFFCE and answered sign-extended as 0xFFFFFFCE.
  start({}, {{0xFD51, {0, static_cast<std::uint16_t>(-50)}}});
  EXPECT_EQ(query(OID_802_11_RSSI, 4).bytes, le32(static_cast<std::uint32_t>(-50)));
  firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.set_record(0xFD51, {0, static_cast<std::uint16_t>(-70)}); });
  // Still -50 although the firmware now holds -70, because the measured value is kept for a
  // second.
  EXPECT_EQ(query(OID_802_11_RSSI, 4).bytes, le32(static_cast<std::uint32_t>(-50)));
  seconds(1);
  // Once a second has passed, the query reads the record again and sees -70.
  EXPECT_EQ(query(OID_802_11_RSSI, 4).bytes, le32(static_cast<std::uint32_t>(-70)));
}

// Messages the inbox has no room for while the host is stalled are frames
// missed for want of a buffer, and counted as such.
TEST_F(UsbRequests, MessagesTheInboxCouldNotHoldCountAsReceivesWithoutABuffer) {
  start({{"NetworkType", "3"}});
  // Baseline count; only the increase over it is checked.
  const Answer before = query(OID_GEN_RCV_NO_BUFFER, 4);
  ASSERT_EQ(before.status, NDIS_STATUS_SUCCESS);
  // The bus thread reads on while the completion timer does not run.
  constexpr std::size_t kBeyond = 40;
  // Calls with_firmware directly instead of the firmware helper, which would settle. Without a
  // settle the completion timer never runs and the inbox is never drained, while the bus thread
  // keeps reading.
  device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    // kCapacity messages fill the inbox; only the 40 beyond it have no room.
    for (std::size_t i = 0; i < usb::Inbox::kCapacity + kBeyond; ++i) {
      front.inject(Bytes{0x00, 0x80, 0x02, 0x00, 0x00, 0xF0, 0x00, 0x00});  // of a type nobody takes
    }
  });
  // Settles only the bus, so the overflow is counted before the query's own settling drains the
  // inbox.
  bus.settle();
  const Answer after = query(OID_GEN_RCV_NO_BUFFER, 4);
  ASSERT_EQ(after.status, NDIS_STATUS_SUCCESS);
  // The counter must rise by exactly kBeyond: one per message without room, and none for the
  // messages that fitted.
  EXPECT_EQ(platform::get_le32(after.bytes, 0), platform::get_le32(before.bytes, 0) + kBeyond);
}

TEST_F(UsbRequests, AnswerOfAnotherRecordFailsTheQuery) {
  start({{"NetworkType", "3"}});
  firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    // The hook runs on each answer the front-end sends back and edits the bytes before the driver
    // reads them.
    front.on_answer = [](Bytes& m) {
      if (m.size() >= 6 && m[0] == 0x03 && m[1] == 0x80) m[4] = 0x43;  // 0xFD42 answered as 0xFD43
    };
  });
  // The answer carries another record's id, so the driver fails the query instead of returning its
  // contents as the BSSID.
  EXPECT_EQ(query(OID_802_11_BSSID, 6).status, NDIS_STATUS_FAILURE);
}

// ---- scanning and the list of networks

struct Network {
  // The fields appear in the order scan_entry lays them out.
  std::uint16_t channel = 1;
  std::int16_t signal = 0;
  Bytes bssid;
  std::uint16_t beacon = 100;
  std::uint16_t capability = 0;
  std::string ssid;
  Bytes rates;
  std::uint16_t atim = 0;
};

Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

// Truncates or zero-extends to exactly n bytes, so the SSID and the rates always fill their fixed
// slots.
Bytes padded(Bytes b, std::size_t n) {
  b.resize(n, 0);
  return b;
}

// One firmware scan entry: 31 words, or 32 with the ATIM window at the end.
Bytes scan_entry(const Network& n, std::size_t words) {
  // Counts 1 channel + 1 zero + 1 signal + 3 BSSID + 1 beacon + 1 capability + 1 SSID length + 16
  // SSID + 6 rates = 31 words. The ATIM word appended below makes 32.
  Bytes e = le16(n.channel) + le16(0) + le16(static_cast<std::uint16_t>(n.signal)) + n.bssid + le16(n.beacon) +
            le16(n.capability) + le16(static_cast<std::uint16_t>(n.ssid.size())) + padded(text(n.ssid), 32) +
            padded(n.rates, 12);
  if (words == 32) e = e + le16(n.atim);
  return e;
}

Bytes scan_frame(std::uint16_t type, const std::vector<Network>& networks) {
  // Only type 0xF103 carries 32-word entries with the ATIM window; every other type is built with
  // 31 words.
  const std::size_t words = type == 0xF103 ? 32 : 31;
  Bytes entries;
  for (const Network& n : networks) entries = entries + scan_entry(n, words);
  // The first word counts the words after it: the type, two zero words and the entries. Two
  // 32-word entries give 3 + 64 = 67.
  return le16(static_cast<std::uint16_t>(3 + entries.size() / 2)) + le16(type) + le16(0) + le16(0) + entries;
}

Bytes configuration(std::uint32_t beacon, std::uint32_t atim, std::uint32_t khz) {
  return le32(32) + le32(beacon) + le32(atim) + le32(khz) + le32(16) + zeros(12);
}

// One 104-byte list entry, field by field.
Bytes list_entry(const Bytes& bssid, std::string_view ssid, std::uint32_t privacy, std::int32_t signal,
                 const Bytes& config, std::uint32_t infrastructure, const Bytes& rates) {
  // Sizes are 4 length + 6 BSSID + 2 padding + 4 SSID length + 32 SSID + 4 privacy + 4 signal + 4
  // + 32 configuration + 4 infrastructure + 8 rates = 104 bytes. The field after the signal is
  // always 1 here.
  return le32(104) + bssid + zeros(2) + le32(static_cast<std::uint32_t>(ssid.size())) + padded(text(ssid), 32) +
         le32(privacy) + le32(static_cast<std::uint32_t>(signal)) + le32(1) + config + le32(infrastructure) +
         padded(rates, 8);
}

// Capability 0x0011 sets the 802.11 ESS and privacy bits, so Home is listed with privacy 1 and
// infrastructure 1. Cafe's 0x0002 is the IBSS bit, so it gets 0 for both.
const Network kHome{6, -40, {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01}, 100, 0x0011, "Home", {0x82, 0x84, 0x0B, 0x16}, 7};
const Network kCafe{20, -75, {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x02}, 200, 0x0002, "Cafe", {0x82, 0x84}, 3};

class UsbScan : public UsbRequests {
 protected:
  // 4096 bytes holds the count plus many 104-byte entries, so the list is never cut short in these
  // tests.
  Answer list() { return query(OID_802_11_BSSID_LIST, 4096); }
  std::uint32_t listed() { return platform::get_le32(list().bytes, 0); }
  // A scan is started by a set with an empty value.
  void scan() { ASSERT_EQ(set(OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS); }
};

TEST_F(UsbScan, ScanWritesTheScanRecordAndTheResultsBecomeTheList) {
  start({{"NetworkType", "1"}});
  const std::size_t before = writes();
  scan();
  const auto written = writes_since(before);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].id, kScanRecord);
  // The scan record's words are 0xFFFF, then 2, then seventeen zeros.
  std::vector<std::uint16_t> words(19, 0);
  words[0] = 0xFFFF;
  words[1] = 2;
  EXPECT_EQ(written[0].data, words);

  inform(scan_frame(0xF103, {kHome, kCafe}));
  const Bytes expected =
      le32(2) +
      list_entry(kHome.bssid, "Home", 1, -40, configuration(100, 7, 2437000), 1, {0x82, 0x84, 0x0B, 0x16}) +
      // Channel 20 is heard as 14; an IBSS is no infrastructure network.
      list_entry(kCafe.bssid, "Cafe", 0, -75, configuration(200, 3, 2484000), 0, {0x82, 0x84});
  const Answer a = list();
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.bytes, expected);

  // Two entries need 4 + 2 × 104 = 212 bytes. At 211 nothing is written and 212 is asked for.
  const Answer short_buffer = query(OID_802_11_BSSID_LIST, 211);
  EXPECT_EQ(short_buffer.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(short_buffer.needed, 212u);
}

TEST_F(UsbScan, ResultsWithoutRatesKeepEveryEntryWhole) {
  start({{"NetworkType", "1"}});
  scan();
  // Type 0xF101 has 31-word entries and no ATIM word. Home comes second, so a wrong stride would
  // misread all its fields.
  inform(scan_frame(0xF101, {kCafe, kHome}));
  const Answer a = list();
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(a.bytes.size(), 4u + 2 * 104);
  // The second entry starts where the first one's 31 words end: its fields
  // are its own, and there is no ATIM window in such results.
  const Bytes second(a.bytes.begin() + 4 + 104, a.bytes.end());
  EXPECT_EQ(second, list_entry(kHome.bssid, "Home", 1, -40, configuration(100, 0, 2437000), 1,
                               {0x82, 0x84, 0x0B, 0x16}));
}

TEST_F(UsbScan, WhatTheResultsSayWithoutEntriesOrAScan) {
  start({{"NetworkType", "1"}});
  scan();
  inform(scan_frame(0xF103, {kHome}));
  ASSERT_EQ(listed(), 1u);

  // Results nobody asked for change nothing.
  inform(scan_frame(0xF103, {kHome, kCafe}));
  EXPECT_EQ(listed(), 1u);

  // Words that make no whole entry: logged, nothing stored.
  scan();
  // Dropping the last word and lowering the count by one leaves 32 + 31 = 63 entry words, which do
  // not split into 32-word entries.
  Bytes odd = scan_frame(0xF103, {kHome, kCafe});
  odd.resize(odd.size() - 2);
  odd[0] = static_cast<std::uint8_t>(odd[0] - 1);
  const std::size_t logged = reports().error_log.size();
  inform(odd);
  ASSERT_EQ(reports().error_log.size(), logged + 1);
  // The frame is logged as a hardware failure with the two values 5 and 3. The list and the
  // pending scan are both left as they were.
  EXPECT_EQ(reports().error_log.back(), (platform::ErrorLogEntry{NDIS_ERROR_CODE_HARDWARE_FAILURE, {5, 3}}));
  EXPECT_EQ(listed(), 1u);

  // An empty result ends the scan and empties the list.
  inform(scan_frame(0xF101, {}));
  EXPECT_EQ(listed(), 0u);
  EXPECT_EQ(adapter().watch.scan_pending, 0u);
}

TEST_F(UsbScan, AScanRunsUntilItsResultsOrIsGivenUpAfterFourSeconds) {
  start({{"NetworkType", "1"}});
  std::size_t before = writes();
  scan();
  // While the first scan is pending, the second writes no scan record and still succeeds.
  scan();  // already running: nothing more is written
  EXPECT_EQ(writes_since(before).size(), 1u);
  // Five seconds passes the four-second limit, so the pending scan is dropped.
  seconds(5);
  // Given up: late results are not taken, and a new scan goes out.
  inform(scan_frame(0xF103, {kHome}));
  EXPECT_EQ(listed(), 0u);
  before = writes();
  scan();
  EXPECT_EQ(writes_since(before).size(), 1u);
}

TEST_F(UsbScan, TheNetworkWeAreInIsListedWhenNoResultCarriesItsSsid) {
  start({{"NetworkType", "3"}, {"SSID", "Koral"}, {"DSChannel", "3"}});
  // The BSSID is read from the adapter's state rather than fixed, since the test cannot know it in
  // advance.
  const core::MacAddress bssid = adapter().current_bssid;
  // Channel 3 is 2412000 + 5000 × 2 = 2422000 kHz. The entry uses signal -30, privacy 1 and the
  // rates 82 84 8B 96.
  const Bytes current = list_entry(Bytes(bssid.begin(), bssid.end()), "Koral", 1, -30, configuration(100, 0, 2422000),
                                   1, {0x82, 0x84, 0x8B, 0x96});
  EXPECT_EQ(list().bytes, le32(1) + current);

  scan();
  inform(scan_frame(0xF103, {kHome}));
  // Home plus the entry for the network we are in, because no result carried our SSID.
  EXPECT_EQ(listed(), 2u);
  Network same = kCafe;
  same.ssid = "Koral";
  scan();
  // One result now carries our SSID and is listed in place of our own entry, so the count stays at
  // 2.
  inform(scan_frame(0xF103, {kHome, same}));
  EXPECT_EQ(listed(), 2u) << "the result with our SSID stands for it";
}

TEST_F(UsbScan, AnyNetworkIsNotListedAsOurs) {
  start({{"NetworkType", "3"}, {"SSID", "any"}});
  // With the SSID "any", no entry is added for our own network, and the list is just a zero count.
  EXPECT_EQ(list().bytes, le32(0));
}

TEST_F(UsbScan, WithTheRadioOffAScanIsRefusedAndTheListEmptied) {
  start({{"NetworkType", "1"}});
  scan();
  inform(scan_frame(0xF103, {kHome}));
  ASSERT_EQ(listed(), 1u);
  ASSERT_EQ(set(OID_PRIV_SET_RADIO, le32(0)).status, NDIS_STATUS_SUCCESS);
  // The radio is off, so the scan is refused, and the list from the earlier scan is cleared.
  EXPECT_EQ(set(OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(listed(), 0u);
}

// ---- sets

// An OUT message as the controller saw it: its type, and the command code or
// the record id it carries.
using Message = std::pair<std::uint16_t, std::uint16_t>;

class UsbSets : public UsbScan {
 protected:
  // Settles the bus so every OUT message sent so far is counted.
  std::size_t messages() {
    bus.settle();
    return device.messages().received().size();
  }
  std::vector<Message> messages_since(std::size_t from) {
    bus.settle();
    std::vector<Message> out;
    const auto& received = device.messages().received();
    for (std::size_t i = from; i < received.size(); ++i) {
      const Bytes& m = received[i];
      // Reads word w of the raw message, low byte first.
      const auto word = [&](std::size_t w) { return static_cast<std::uint16_t>(m[w * 2] | m[w * 2 + 1] << 8); };
      // Write messages, of type 0x0002, are keyed by the record id in their third word. All other
      // types are keyed by their second word.
      out.emplace_back(word(0), word(0) == 0x0002 ? word(2) : word(1));
    }
    return out;
  }
  // A 60-byte Ethernet frame, sent; true when it completed at once.
  bool send_completes_at_once() {
    // 60 bytes, with EtherType 0x0800 at offsets 12 and 13, make an IPv4 Ethernet frame of minimum
    // size without its checksum.
    packet_bytes.assign(60, 0x5A);
    packet_bytes[12] = 0x08;
    packet_bytes[13] = 0x00;
    // The buffer points into packet_bytes. Both are fixture members, so they outlive a send that
    // completes later.
    packet_buffers = {{packet_bytes.data(), packet_bytes.size(), nullptr}};
    packet = NdisPacket{};
    packet.buffers = packet_buffers.data();
    packet.buffer_count = 1;
    // In these tests an immediate success comes with no new frame at the firmware, and a pending
    // send with exactly one more.
    const bool at_once = host.send(id, packet) == NDIS_STATUS_SUCCESS;
    settle();
    return at_once;
  }
  std::size_t frames_sent() {
    bus.settle();
    return device.firmware().transmitted().size();
  }

  // Members rather than locals, so a pended packet's memory stays valid until its completion.
  Bytes packet_bytes;
  std::vector<NdisPacket::Buffer> packet_buffers;
  NdisPacket packet;
};

// kWriteMessage and kDisable share the value 0x0002 but sit in different halves of a Message: the
// type comes first and the code or record id second.
constexpr std::uint16_t kCommandMessage = 0x0001;
constexpr std::uint16_t kWriteMessage = 0x0002;
constexpr std::uint16_t kDisable = 0x0002;
constexpr std::uint16_t kEnable = 0x0001;

struct RefusalCase {
  const char* name;
  Records records;
  NDIS_OID oid;
  Bytes value;
  NDIS_STATUS status;
  unsigned needed;
};

class UsbSetRefusals : public UsbSets, public ::testing::WithParamInterface<RefusalCase> {};

// The adapter starts with known values, so the checks after the refusal can show that the network
// type and SSID stayed unchanged.
TEST_P(UsbSetRefusals, RefusedWithoutTouchingTheAdapter) {
  const RefusalCase& c = GetParam();
  start({{"NetworkType", "3"}, {"WepReq", "2"}, {"SSID", "Koral"}}, c.records);
  const std::size_t sent = messages();
  const auto r = set(c.oid, c.value);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.needed, c.needed);
  // A refused set reports zero bytes taken, whatever its status.
  EXPECT_EQ(r.done, 0u);
  // No OUT message at all: the refusal is decided before the adapter is reached.
  EXPECT_TRUE(messages_since(sent).empty());
  EXPECT_EQ(adapter().network_type, 3);
  EXPECT_EQ(adapter().ssid, "Koral");
}

// Builds a 12-byte header of record length, key index and key length, followed by key_bytes bytes
// counting up from A0. For example, key_request(17, 0x80000001, 5, 5) is 12 + 5 = 17 bytes.
Bytes key_request(std::uint32_t length, std::uint32_t index, std::uint32_t key_length, std::size_t key_bytes) {
  Bytes key(key_bytes);
  for (std::size_t i = 0; i < key_bytes; ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  return le32(length) + le32(index) + le32(key_length) + key;
}

// Worked needs: 12 is the key header; AddKeyCutShort's 25 is 12 + 13 with only 5 key bytes
// present. A record length of 16 is below 12 + 5 = 17, so the case is invalid rather than short. A
// configuration must be exactly 32 bytes, and 2413000 lies between channels. 2467000 is channel
// 12, past the 11 low bits of mask 0x07FF. SsidCutShort needs 4 + 5 = 9 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, UsbSetRefusals,
    ::testing::Values(
        RefusalCase{"ValueShort", {}, OID_802_11_INFRASTRUCTURE_MODE, {0, 0, 0}, NDIS_STATUS_BUFFER_TOO_SHORT, 4},
        RefusalCase{"AutomaticModeCannotBeSet", {}, OID_802_11_INFRASTRUCTURE_MODE, le32(2), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"UnknownAuthentication", {}, OID_802_11_AUTHENTICATION_MODE, le32(3), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"KeyAbsentIsNoSetting", {}, OID_802_11_WEP_STATUS, le32(2), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"WepOnWithoutWep", {{0xFD4F, {0}}}, OID_802_11_WEP_STATUS, le32(0), NDIS_STATUS_NOT_SUPPORTED, 4},
        RefusalCase{"ReloadTakesOnly0", {}, OID_802_11_RELOAD_DEFAULTS, le32(1), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"RemoveIndex4", {}, OID_802_11_REMOVE_WEP, le32(4), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"RemoveIndex4AsTransmitKey", {}, OID_802_11_REMOVE_WEP, le32(0x80000004), NDIS_STATUS_INVALID_DATA, 4},
        RefusalCase{"AddHeaderShort", {}, OID_802_11_ADD_WEP, zeros(11), NDIS_STATUS_BUFFER_TOO_SHORT, 12},
        RefusalCase{"AddKeyOf6", {}, OID_802_11_ADD_WEP, key_request(18, 0, 6, 6), NDIS_STATUS_INVALID_DATA, 12},
        RefusalCase{"AddKeyCutShort", {}, OID_802_11_ADD_WEP, key_request(25, 0, 13, 5), NDIS_STATUS_BUFFER_TOO_SHORT, 25},
        RefusalCase{"AddRecordLengthShort", {}, OID_802_11_ADD_WEP, key_request(16, 0, 5, 5), NDIS_STATUS_INVALID_DATA, 17},
        RefusalCase{"AddIndex4", {}, OID_802_11_ADD_WEP, key_request(17, 0x80000004, 5, 5), NDIS_STATUS_INVALID_DATA, 17},
        RefusalCase{"AddWithoutWep", {{0xFD4F, {0}}}, OID_802_11_ADD_WEP, key_request(17, 0, 5, 5),
                    NDIS_STATUS_NOT_SUPPORTED, 0},
        RefusalCase{"ConfigurationOf31Bytes", {}, OID_802_11_CONFIGURATION, zeros(31), NDIS_STATUS_INVALID_LENGTH, 32},
        RefusalCase{"ConfigurationOf33Bytes", {}, OID_802_11_CONFIGURATION, zeros(33), NDIS_STATUS_INVALID_LENGTH, 32},
        RefusalCase{"BeaconPeriod99", {}, OID_802_11_CONFIGURATION, configuration(99, 0, 2437000),
                    NDIS_STATUS_INVALID_DATA, 32},
        RefusalCase{"BeaconPeriod1001", {}, OID_802_11_CONFIGURATION, configuration(1001, 0, 2437000),
                    NDIS_STATUS_INVALID_DATA, 32},
        RefusalCase{"AtimWindowBeyond16Bits", {}, OID_802_11_CONFIGURATION, configuration(100, 0x10000, 2437000),
                    NDIS_STATUS_INVALID_DATA, 32},
        RefusalCase{"BetweenChannels", {}, OID_802_11_CONFIGURATION, configuration(100, 0, 2413000),
                    NDIS_STATUS_INVALID_DATA, 32},
        RefusalCase{"ChannelOutsideTheMask", {{0xFD10, {0x07FF}}}, OID_802_11_CONFIGURATION,
                    configuration(100, 0, 2467000), NDIS_STATUS_INVALID_DATA, 32},
        RefusalCase{"SsidOf33", {}, OID_802_11_SSID, le32(33) + zeros(32), NDIS_STATUS_INVALID_DATA, 36},
        RefusalCase{"SsidCutShort", {}, OID_802_11_SSID, le32(5) + text("Of"), NDIS_STATUS_BUFFER_TOO_SHORT, 9},
        RefusalCase{"BssidIsOnlyRead", {}, OID_802_11_BSSID, zeros(6), NDIS_STATUS_NOT_SUPPORTED, 0},
        RefusalCase{"NoAuxiliaryPort", {}, OID_PRIV_AUX_PORT_DISABLE, {}, NDIS_STATUS_NOT_SUPPORTED, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbSets, SsidChangeDisablesWritesBothSsidsAndEnables) {
  start({{"NetworkType", "3"}});
  const std::size_t before = messages();
  // 36 bytes: the length 6, then "Office" padded to 32.
  const auto r = set(OID_802_11_SSID, le32(6) + padded(text("Office"), 32));
  EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(r.done, 36u);
  // The order is the point: disable the port, write both SSID records, then enable it again.
  EXPECT_EQ(messages_since(before), (std::vector<Message>{{kCommandMessage, kDisable},
                                                          {kWriteMessage, 0xFC02},
                                                          {kWriteMessage, 0xFC04},
                                                          {kCommandMessage, kEnable}}));
  // Both records must hold the same text record that the driver's helper builds from "Office".
  const std::vector<std::uint16_t> office = core::text_record(0xFC02, "Office").data;
  EXPECT_EQ(device.firmware().record(0xFC02), office);
  EXPECT_EQ(device.firmware().record(0xFC04), office);
  EXPECT_EQ(query(OID_802_11_SSID, 36).bytes, le32(6) + padded(text("Office"), 32));

  // A refused step ends the change with its failure.
  firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.fail_command(kDisable, 0x0100); });
  EXPECT_EQ(set(OID_802_11_SSID, le32(4) + text("Home")).status, NDIS_STATUS_FAILURE);
}

TEST_F(UsbSets, WithTheRadioOffAnSsidIsOnlyKept) {
  start({{"NetworkType", "3"}});
  ASSERT_EQ(set(OID_PRIV_SET_RADIO, le32(0)).status, NDIS_STATUS_SUCCESS);
  const std::size_t before = messages();
  // With the radio off, the SSID is only stored; the next two checks show nothing was sent and the
  // new value kept.
  EXPECT_EQ(set(OID_802_11_SSID, le32(4) + text("Home")).status, NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(messages_since(before).empty());
  EXPECT_EQ(adapter().ssid, "Home");
}

TEST_F(UsbSets, DisassociateStopsThePortAndFramesUntilItRunsAgain) {
  start({{"NetworkType", "3"}, {"WepReq", "2"}});
  // Pending before the disassociate, so a frame does reach the firmware.
  ASSERT_FALSE(send_completes_at_once());
  const std::size_t frames = frames_sent();
  const std::size_t before = messages();
  const std::size_t indicated = reports().status_indications.size();

  EXPECT_EQ(set(OID_802_11_DISASSOCIATE, {}).status, NDIS_STATUS_SUCCESS);
  // Only a disable is sent, with no record writes.
  EXPECT_EQ(messages_since(before), (std::vector<Message>{{kCommandMessage, kDisable}}));
  ASSERT_EQ(reports().status_indications.size(), indicated + 1);
  EXPECT_EQ(reports().status_indications.back(), NDIS_STATUS_MEDIA_DISCONNECT);
  // The exact link-state value the adapter holds after a disassociate.
  EXPECT_EQ(adapter().link_state, 5);
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(1)) << "WEP off";
  // Sends now complete at once, and the frame count below stays the same.
  EXPECT_TRUE(send_completes_at_once());
  EXPECT_EQ(frames_sent(), frames);

  // Already disconnected: the port is disabled again, nothing more is told.
  EXPECT_EQ(set(OID_802_11_DISASSOCIATE, {}).status, NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(reports().status_indications.size(), indicated + 1);

  // A new SSID runs the port again; once the firmware reports the link,
  // frames go out.
  ASSERT_EQ(set(OID_802_11_SSID, le32(4) + text("Home")).status, NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(device.firmware().port_enabled());
  // A three-word link frame: count 2, type 0xF200 and the value 1. It brings the media-connect
  // indication and lets frames go out again.
  inform(le16(2) + le16(0xF200) + le16(1));
  ASSERT_EQ(reports().status_indications.size(), indicated + 2);
  EXPECT_EQ(reports().status_indications.back(), NDIS_STATUS_MEDIA_CONNECT);
  EXPECT_FALSE(send_completes_at_once());
  EXPECT_EQ(frames_sent(), frames + 1);
}

TEST_F(UsbSets, InfrastructureModeChangeBringsTheAdapterUpAgain) {
  start({{"NetworkType", "1"}});
  std::size_t before = writes();
  ASSERT_EQ(set(OID_802_11_INFRASTRUCTURE_MODE, le32(0)).status, NDIS_STATUS_SUCCESS);
  const auto written = writes_since(before);
  // Searches the whole bring-up for the port-type record 0xFC00, since other records are written
  // around it.
  const auto port_type = std::find_if(written.begin(), written.end(), [](const auto& w) { return w.id == 0xFC00; });
  ASSERT_NE(port_type, written.end()) << "the bring-up wrote the port type";
  EXPECT_EQ(port_type->data, (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(query(OID_802_11_INFRASTRUCTURE_MODE, 4).bytes, le32(0));
  EXPECT_FALSE(send_completes_at_once()) << "frames go again after the bring-up";

  before = writes();
  // Setting the mode the adapter already has is accepted but changes nothing.
  ASSERT_EQ(set(OID_802_11_INFRASTRUCTURE_MODE, le32(0)).status, NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(writes_since(before).empty()) << "no change, no bring-up";
}

TEST_F(UsbSets, AuthenticationModeWritesTheFirmwareTypeWhenItChanges) {
  start({{"WepReq", "2"}});
  const struct {
    std::uint32_t mode;
    std::vector<std::uint16_t> written;  // record 0xFC2A, or nothing
  } steps[] = {{1, {2}}, {1, {}}, {2, {3}}, {0, {1}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mode);
    const std::size_t before = writes();
    ASSERT_EQ(set(OID_802_11_AUTHENTICATION_MODE, le32(step.mode)).status, NDIS_STATUS_SUCCESS);
    const auto written = writes_since(before);
    if (step.written.empty()) {
      EXPECT_TRUE(written.empty());
    } else {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].id, 0xFC2A);
      EXPECT_EQ(written[0].data, step.written);
    }
  }
  // The last step set mode 0, and the query reads back that same value.
  EXPECT_EQ(query(OID_802_11_AUTHENTICATION_MODE, 4).bytes, le32(0));
}

TEST_F(UsbSets, WepStatusTurnsWepOnAndOffInTheFlagsRecord) {
  start({{"WepReq", "0"}});
  std::size_t before = writes();
  ASSERT_EQ(set(OID_802_11_WEP_STATUS, le32(0)).status, NDIS_STATUS_SUCCESS);
  auto written = writes_since(before);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].id, 0xFC28);
  // Turning WEP on sets bit 0 of the flags word; turning it off clears bits 0 and 1.
  EXPECT_EQ(written[0].data[0] & 0x1, 0x1);
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(0));

  before = writes();
  ASSERT_EQ(set(OID_802_11_WEP_STATUS, le32(1)).status, NDIS_STATUS_SUCCESS);
  written = writes_since(before);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].data[0] & 0x3, 0x0);
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(1));
}

TEST_F(UsbSets, KeysAddedRemovedAndReloadedFromTheKeywords) {
  // Key 1 of the keywords is 11 12 13 14 15.
  start({{"WepReq", "2"}, {"DefaultKeys", "01020304051112131415212223242531323334350"}});
  // The keyword's key 1 bytes are packed low byte first: 11 12 → 0x1211, 13 14 → 0x1413, and 15 is
  // padded to 0x0015.
  const std::vector<std::uint16_t> keyword_key1{0x1211, 0x1413, 0x0015};

  // Key 1 as the transmit key: its record, then the default key index.
  std::size_t before = writes();
  // The high bit of 0x80000001 marks key 1 as the transmit key. That adds a second write, 0xFC23 =
  // 1, after the key record itself.
  ASSERT_EQ(set(OID_802_11_ADD_WEP, key_request(17, 0x80000001, 5, 5)).status, NDIS_STATUS_SUCCESS);
  auto written = writes_since(before);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].id, 0xFC25);
  // The key bytes A0 to A4 are packed low byte first, the same way the keyword key is.
  EXPECT_EQ(written[0].data, (std::vector<std::uint16_t>{0xA1A0, 0xA3A2, 0x00A4}));
  EXPECT_EQ(written[1].id, 0xFC23);
  EXPECT_EQ(written[1].data, (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(0));

  // Removed: zeros in its place, and the transmit key is absent.
  before = writes();
  ASSERT_EQ(set(OID_802_11_REMOVE_WEP, le32(1)).status, NDIS_STATUS_SUCCESS);
  written = writes_since(before);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].id, 0xFC25);
  EXPECT_EQ(written[0].data, (std::vector<std::uint16_t>{0, 0, 0}));
  // With the transmit key removed, the status answers 2, the value a set refuses.
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(2));

  // Reloaded: every key from the keywords again.
  ASSERT_EQ(set(OID_802_11_RELOAD_DEFAULTS, le32(0)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(device.firmware().record(0xFC25), keyword_key1);
  EXPECT_EQ(query(OID_802_11_WEP_STATUS, 4).bytes, le32(0));
}

TEST_F(UsbSets, ConfigurationIsKeptAndTakesEffectThroughABringUp) {
  start({{"NetworkType", "3"}});
  const Bytes channel6 = configuration(200, 5, 2437000);
  const auto r = set(OID_802_11_CONFIGURATION, channel6);
  ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(r.done, 32u);
  // The frequency 2437000 is written to the firmware as channel 6.
  EXPECT_EQ(device.firmware().record(0xFC03), (std::vector<std::uint16_t>{6}));
  // All 32 bytes read back as set, including the ATIM window 5.
  EXPECT_EQ(query(OID_802_11_CONFIGURATION, 32).bytes, channel6);
}

TEST_F(UsbSets, PowerOffStopsThePipesAndTheTickAndPowerOnBringsThemBack) {
  start({{"NetworkType", "3"}});
  // Power state 4 is D3 in the NDIS device power states, and 1 is D0.
  ASSERT_EQ(set(OID_PNP_SET_POWER, le32(4)).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(adapter().transport->started());
  EXPECT_EQ(adapter().timer_running, 0);
  const std::size_t frames = frames_sent();
  // With the pipes stopped, a send completes at once and no frame reaches the firmware.
  EXPECT_TRUE(send_completes_at_once());
  EXPECT_EQ(frames_sent(), frames);

  ASSERT_EQ(set(OID_PNP_SET_POWER, le32(1)).status, NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(adapter().transport->started());
  EXPECT_NE(adapter().timer_running, 0);
  // Returning to D0 also enables the port again, so the next send pends and goes out.
  EXPECT_TRUE(device.firmware().port_enabled());
  EXPECT_FALSE(send_completes_at_once());
  EXPECT_EQ(frames_sent(), frames + 1);
}

TEST_F(UsbSets, HaltDisablesThePortFirst) {
  start({{"NetworkType", "3"}});
  const std::size_t before = messages();
  host.halt(id);
  started.clear();
  const auto sent = messages_since(before);
  ASSERT_FALSE(sent.empty());
  // The disable must be the first message of the halt, before anything else the halt sends.
  EXPECT_EQ(sent.front(), (Message{kCommandMessage, kDisable}));
  EXPECT_FALSE(device.firmware().port_enabled());
}

TEST_F(UsbSets, MachineNameIsTaken) {
  start();
  const auto r = set(OID_GEN_MACHINE_NAME, text("HOST"));
  EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
  // All four bytes of the name are reported as taken.
  EXPECT_EQ(r.done, 4u);
}

TEST_F(UsbSets, AdapterMemoryIsReachedThroughTheMemoryMessages) {
  start();
  constexpr std::uint16_t kReadMemory = 0x0005;
  constexpr std::uint16_t kWriteMemory = 0x0004;
  firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) {
    f.set_memory_word(0x2000, 0xBEEF);
    f.set_memory_word(0x2002, 0x1234);
  });
  std::size_t before = messages();
  // The request is a 4-byte address, then a 2-byte length, then 4 bytes the driver fills in place
  // within the same buffer.
  Bytes request = le32(0x2000) + le16(4) + zeros(4);
  ASSERT_EQ(host.query_information(id, OID_PRIV_GET_AUX_MEMORY, request.data(), 10).status, NDIS_STATUS_SUCCESS);
  // The words 0xBEEF and 0x1234 come back low byte first, as EF BE 34 12.
  EXPECT_EQ(Bytes(request.begin() + 6, request.end()), (Bytes{0xEF, 0xBE, 0x34, 0x12}));
  auto sent = messages_since(before);
  ASSERT_FALSE(sent.empty());
  // Every message sent is a read-memory message, so no port commands are mixed into the read.
  EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const Message& m) { return m.first == kReadMemory; }))
      << "no auxiliary port commands";

  before = messages();
  // The same layout is used for writing: address, length 2, and the bytes 01 02, which land as the
  // word 0x0201.
  ASSERT_EQ(set(OID_PRIV_SET_AUX_MEMORY, le32(0x2000) + le16(2) + Bytes{0x01, 0x02}).status, NDIS_STATUS_SUCCESS);
  // A single write-memory message whose second word is 6.
  EXPECT_EQ(messages_since(before), (std::vector<Message>{{kWriteMemory, 6}}));
  EXPECT_EQ(device.firmware().memory_word(0x2000), 0x0201);
}

TEST_F(UsbSets, ShutdownTellsTheDisableWithoutWaiting) {
  // On 5.0 the adapter registers its shutdown handler, which the host calls.
  host.set_ndis_version(5, 0);
  start({{"NetworkType", "3"}});
  const std::size_t before = messages();
  host.shutdown(id);
  // Exactly one disable is sent, and a media-disconnect indication follows it.
  EXPECT_EQ(messages_since(before), (std::vector<Message>{{kCommandMessage, kDisable}}));
  ASSERT_FALSE(reports().status_indications.empty());
  EXPECT_EQ(reports().status_indications.back(), NDIS_STATUS_MEDIA_DISCONNECT);
}

}  // namespace
