/*
 * Tests the koralreq request tool through its public functions: parse_bytes for buffer
 * descriptions, command_line for turning words into a Plan, run_step for how a step talks to a
 * driver through a Sender, and describe_answer and describe_record for how answers print.
 * parse_plan wraps command_line so each test gets either the filled plan or the text of the
 * refusal. FakeDriver and refuse stand in for the driver behind a Sender, and FakeDriver keeps the
 * buffer length of every call, so a test can check the order of sizes run_step asks with: a query
 * without a buffer is first sent empty, then again with as many bytes as the driver said it
 * needed.
 */
#include "apps/koralreq/request_tool.h"

#include <gtest/gtest.h>

#include "apps/common/tests/refusal.h"
#include "drivers/core/requests/mib_requests.h"
#include "drivers/core/requests/oids.h"
#include "drivers/usb/usb_oids.h"

namespace koralreq {
namespace {

// The plan a command line makes, or why it was refused.
std::variant<Plan, std::string> parse_plan(std::vector<std::string> words) {
  // command_line adds steps and keywords to this plan while the words are parsed, so the plan is
  // only complete, and only returned, once parsing has finished without a refusal.
  Plan plan;
  const auto app = command_line(plan);
  // A refused command line gives back only the reason; whatever was already added to the plan is
  // dropped with it.
  if (auto problem = koral_cli::refusal(*app, std::move(words))) return *problem;
  return plan;
}

// Numbers are little-endian and sized by their kind: u32:110000 is 0x0001ADB0, written B0 AD 01
// 00, and u16:0x0F still takes two bytes. Pieces are appended in order, so u32:1+u16:2+text:x is
// 4+2+1 = 7 bytes, and an empty description gives an empty buffer.
TEST(ParseBytesTest, PiecesJoinInOrder) {
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"u8:6", {6}},
      {"u16:0x0F", {0x0F, 0}},
      {"u32:110000", {0xB0, 0xAD, 0x01, 0}},
      {"hex:0A0b", {0x0A, 0x0B}},
      {"text:lab", {'l', 'a', 'b'}},
      {"mac:02:11:22:33:44:55", {2, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {"zero:3", {0, 0, 0}},
      {"u32:1+u16:2+text:x", {1, 0, 0, 0, 2, 0, 'x'}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_bytes(c.text);
    // The refusal text is streamed only when the check fails, which is exactly when the variant
    // holds a string, and the ASSERT ends the case before std::get<Bytes> could throw.
    ASSERT_TRUE(std::holds_alternative<Bytes>(parsed)) << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<Bytes>(parsed), c.bytes) << c.text;
  }
}

// Refused in turn: no kind prefix, 256 past a u8, 70000 past a u16, no number at all, an odd count
// of hex digits, non-hex digits, a MAC of three bytes, an unknown kind and a count that is not a
// number.
TEST(ParseBytesTest, MalformedPiecesAreRefused) {
  for (const char* text : {"6", "u8:256", "u16:70000", "u32:", "hex:ABC", "hex:zz", "mac:02:11:22", "float:1",
                           "zero:x"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_bytes(text))) << text;
  }
}

// Names may leave out the OID_ prefix, and numbers are accepted for OIDs and MIB objects as well
// as names. A mib step with a buffer is a set and one without is a get, and a query can carry a
// buffer of its own.
TEST(ParsePlanTest, StepsKeywordsAndNames) {
  const auto parsed = parse_plan({"-k", "NetworkType=3", "query", "PRIV_LINK_STATE", "set", "OID_PRIV_SET_WEP",
                                  "u8:6", "mib", "DOT11DESIREDSSID", "mib", "0x04050101", "u8:6", "record", "0xFD0A",
                                  "query", "0xFF020101", "hex:01020304"});
  ASSERT_TRUE(std::holds_alternative<Plan>(parsed)) << std::get<std::string>(parsed);
  const Plan& plan = std::get<Plan>(parsed);
  ASSERT_EQ(plan.keywords.size(), 1u);
  EXPECT_EQ(plan.keywords[0].second, "3");
  ASSERT_EQ(plan.steps.size(), 6u);
  EXPECT_EQ(plan.steps[0].oid, OID_PRIV_LINK_STATE);
  EXPECT_FALSE(plan.steps[0].buffer);
  EXPECT_EQ(plan.steps[1].kind, Step::Kind::Set);
  EXPECT_EQ(plan.steps[1].buffer, Bytes{6});
  EXPECT_EQ(plan.steps[2].object, core::mib::kDesiredSsid);
  EXPECT_FALSE(plan.steps[2].buffer) << "a get";
  EXPECT_EQ(plan.steps[3].object, core::mib::kCurrentChannel);
  EXPECT_EQ(plan.steps[4].record, 0xFD0A);
  EXPECT_EQ(plan.steps[5].oid, OID_PRIV_ECHO);
  // With no --bus given, the plan keeps its PC Card default.
  EXPECT_EQ(plan.bus, sim::AdapterBus::PcCard);
  // Options may come between and after the steps.
  const auto usb = parse_plan({"query", "PRIV_LINK_STATE", "--bus=usb", "list"});
  ASSERT_TRUE(std::holds_alternative<Plan>(usb)) << std::get<std::string>(usb);
  EXPECT_EQ(std::get<Plan>(usb).bus, sim::AdapterBus::Usb);
  EXPECT_EQ(std::get<Plan>(usb).steps.size(), 2u);

  // Refused: no step, a step without its argument, unknown OID, MIB or subcommand names, a record
  // id over 16 bits, a keyword without "=", an unparsable buffer, an unknown or valueless --bus,
  // keywords with an unknown name or a value of the wrong form, keywords together with --adapter,
  // and an unknown option after a step.
  for (const auto& bad : std::vector<std::vector<std::string>>{{},
                                                               {"query"},
                                                               {"query", "OID_NOTHING"},
                                                               {"mib", "dot11Nothing"},
                                                               {"record", "0x10000"},
                                                               {"frobnicate"},
                                                               {"--keyword", "NoValue"},
                                                               {"set", "OID_PRIV_SET_WEP", "u8:999"},
                                                               {"--bus", "pci"},
                                                               {"--bus"},
                                                               {"-k", "Bogus=1", "list"},
                                                               {"-k", "DSChannel=six", "list"},
                                                               {"-k", "NetworkAddress=0211", "list"},
                                                               {"--adapter", "0000", "-k", "SSID=lab", "list"},
                                                               {"list", "--colour"}}) {
    // The first word labels the failing case; the empty command line gets an empty label.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_plan(bad))) << (bad.empty() ? "" : bad[0]);
  }
}

// A sender that answers like a driver whose answers have a fixed size.
struct FakeDriver {
  // answer_size is what the driver claims an answer needs; answer must be no longer than it,
  // because it is copied into any buffer at least that long. A shorter buffer is returned
  // untouched with BUFFER_TOO_SHORT, 0 done and answer_size needed.
  FakeDriver(std::size_t size, Bytes bytes) : answer_size(size), answer(std::move(bytes)) {}
  std::size_t answer_size;
  Bytes answer;
  std::vector<std::size_t> lengths;
  Result operator()(bool, NDIS_OID, Bytes buffer) {
    lengths.push_back(buffer.size());
    if (buffer.size() < answer_size) return {NDIS_STATUS_BUFFER_TOO_SHORT, 0, static_cast<unsigned>(answer_size), buffer};
    std::copy(answer.begin(), answer.end(), buffer.begin());
    return {NDIS_STATUS_SUCCESS, static_cast<unsigned>(answer_size), static_cast<unsigned>(answer_size), buffer};
  }
};

// The keyword name "ssid" is accepted in lower case, and the refusal of an unknown keyword names
// it in its text.
TEST(ParsePlanTest, TheUsbDriversRequestsAreNamedAndKeywordsCheckedAsTheHostChecksThem) {
  const auto parsed = parse_plan({"-k", "ssid=lab", "-k", "NumAllocRxBufs=4", "query", "OID_802_11_SSID", "set",
                                  "802_11_INFRASTRUCTURE_MODE", "u32:1"});
  ASSERT_TRUE(std::holds_alternative<Plan>(parsed)) << std::get<std::string>(parsed);
  const Plan& plan = std::get<Plan>(parsed);
  EXPECT_EQ(plan.steps[0].oid, OID_802_11_SSID);
  EXPECT_EQ(plan.steps[1].oid, OID_802_11_INFRASTRUCTURE_MODE);
  const auto bogus = parse_plan({"-k", "Bogus=1", "list"});
  ASSERT_TRUE(std::holds_alternative<std::string>(bogus));
  EXPECT_NE(std::get<std::string>(bogus).find("unknown keyword 'Bogus'"), std::string::npos);

  // A list step is run with an empty Sender, so listing the known requests must never send one.
  const std::string list = run_step(Step(Step::Kind::List), {}).text;
  for (const char* name : {"OID_PRIV_LINK_STATE", "OID_802_11_BSSID_LIST", "OID_GEN_MACHINE_NAME"}) {
    EXPECT_NE(list.find(name), std::string::npos) << name;
  }
}

// A driver that fails every request with one status.
Result refuse(bool, NDIS_OID, Bytes buffer) { return {NDIS_STATUS_FAILURE, 0, 0, std::move(buffer)}; }

// Each kind of step run against refuse must come back failed and name the status it got. The same
// set run against a driver that needs just its one byte succeeds.
TEST(RunStepTest, AStepWhoseRequestFailedSaysSo) {
  Step mib(Step::Kind::Mib);
  mib.object = core::mib::kDesiredSsid;
  Step set(Step::Kind::Set, OID_PRIV_SET_WEP);
  set.buffer = Bytes{6};
  Step record(Step::Kind::Record);
  record.record = 0xFD0A;
  for (const Step& step : {Step(Step::Kind::Query, OID_PRIV_LINK_STATE), set, mib, record}) {
    const auto report = run_step(step, refuse);
    EXPECT_TRUE(report.failed) << report.text;
    EXPECT_NE(report.text.find("NDIS_STATUS_FAILURE"), std::string::npos) << report.text;
  }
  FakeDriver driver{1, Bytes{6}};
  EXPECT_FALSE(run_step(set, std::ref(driver)).failed);
}

// The first call, with an empty buffer, gets BUFFER_TOO_SHORT and a need of 11; the second, with
// 11 bytes, succeeds. The report gives the status and the count written, then the answer as quoted
// text.
TEST(RunStepTest, AQueryWithoutABufferIsSizedFromTheAnswer) {
  FakeDriver driver{11, Bytes{'D', 'e', 'c', ' ', '1', '0', ' ', '2', '0', '0', '1'}};
  const auto report = run_step(Step(Step::Kind::Query, OID_PRIV_DRIVER_DATE), std::ref(driver));
  EXPECT_FALSE(report.failed);
  const std::string& out = report.text;
  EXPECT_EQ(driver.lengths, (std::vector<std::size_t>{0, 11}));
  EXPECT_NE(out.find("NDIS_STATUS_SUCCESS, 11 written"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Dec 10 2001\""), std::string::npos) << out;
}

// A MIB get first sends 12 bytes, the header alone; the driver asks for 15, the header plus the 3
// text bytes, and the second call carries exactly that.
TEST(RunStepTest, AMibGetGetsTheRoomItAsksFor) {
  // Header (object, status 0, length 3) and the text.
  Bytes record{0x09, 0x01, 0x01, 0x01, 0, 0, 0, 0, 3, 0, 0, 0, 'l', 'a', 'b'};
  FakeDriver driver{record.size(), record};
  Step step(Step::Kind::Mib);
  step.object = core::mib::kDesiredSsid;
  const std::string out = run_step(step, std::ref(driver)).text;
  EXPECT_EQ(driver.lengths, (std::vector<std::size_t>{12, 15}));
  EXPECT_NE(out.find("dot11DesiredSSID, status 0, 3 bytes: \"lab\""), std::string::npos) << out;
}

TEST(DescribeTest, AnswersReadAsTheirKind) {
  EXPECT_EQ(describe_answer(OID_GEN_LINK_SPEED, {0xB0, 0xAD, 0x01, 0}, 4), "110000 (0x0001ADB0)");
  EXPECT_EQ(describe_answer(OID_PRIV_CURRENT_BSSID, {0, 0x22, 0x33, 0x44, 0x55, 0x66}, 6), "00:22:33:44:55:66");
  EXPECT_EQ(describe_answer(OID_PRIV_FIRMWARE_VERSION, {0x03, 0x07, 0x01, 0x02}, 4), "1.07.03.02 (0x02010703)");
  EXPECT_EQ(describe_answer(OID_PRIV_FIRMWARE_IDENTITY, {'Q', 'S', 0}, 3), "\"QS\"");
  EXPECT_EQ(describe_record({3, 0, 0x10, 0xFD, 0xFF, 0x07, 0x01, 0x00}, 8), "record 0xFD10, length 3: 0x07FF 0x0001");
  EXPECT_EQ(describe_answer(OID_PRIV_REGISTER_DUMP, {0x89, 0x00}, 2), "89 00");
  const std::string list = describe_answer(OID_GEN_SUPPORTED_LIST, {0x01, 0x01, 0x01, 0x00}, 4);
  EXPECT_NE(list.find("OID_GEN_SUPPORTED_LIST 0x00010101"), std::string::npos) << list;
}

// The same number reads differently per OID: 1 is "connected" for the link state but
// "disconnected" for the media connect status, and a value with no name reads as "unknown". The
// SSID answer is a 4-byte length followed by its text, and the RSSI word 0xFFFFFFE2 is signed, so
// it reads as -30 dBm.
TEST(DescribeTest, EnumeratedValuesAreNamed) {
  const struct {
    NDIS_OID oid;
    Bytes bytes;
    const char* shown;
  } cases[] = {
      {OID_PRIV_LINK_STATE, {4, 0, 0, 0}, "searching (4)"},
      {OID_PRIV_LINK_STATE, {1, 0, 0, 0}, "connected (1)"},
      {OID_GEN_MEDIA_CONNECT_STATUS, {1, 0, 0, 0}, "disconnected (1)"},
      {OID_802_11_INFRASTRUCTURE_MODE, {1, 0, 0, 0}, "infrastructure (1)"},
      {OID_802_11_INFRASTRUCTURE_MODE, {0, 0, 0, 0}, "independent (0)"},
      {OID_802_11_AUTHENTICATION_MODE, {2, 0, 0, 0}, "automatic switch (2)"},
      {OID_802_11_WEP_STATUS, {2, 0, 0, 0}, "key absent (2)"},
      {OID_802_11_NETWORK_TYPE_IN_USE, {1, 0, 0, 0}, "direct sequence (1)"},
      {OID_802_11_WEP_STATUS, {9, 0, 0, 0}, "unknown (9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_answer(c.oid, c.bytes, 4), c.shown) << std::hex << c.oid;
  EXPECT_EQ(describe_answer(OID_802_11_BSSID, {2, 0x11, 0x22, 0x33, 0x44, 0x55}, 6), "02:11:22:33:44:55");
  EXPECT_EQ(describe_answer(OID_802_11_SSID, {3, 0, 0, 0, 'l', 'a', 'b', 0}, 8), "\"lab\"");
  EXPECT_EQ(describe_answer(OID_802_11_RSSI, {0xE2, 0xFF, 0xFF, 0xFF}, 4), "-30 dBm");
}

// An answer whose claimed length runs past the buffer (a misbehaving driver)
// is read only as far as the buffer goes.
TEST(DescribeTest, AClaimedLengthPastTheBufferReadsOnlyTheBuffer) {
  // 16388 bytes claimed with none present gives no addresses; 18 claimed is three addresses, but 7
  // bytes hold only one whole address. Two bytes of a BSSID print no colon-separated address at
  // all.
  EXPECT_EQ(describe_answer(OID_802_3_MULTICAST_LIST, {}, 16388), "0 addresses:");
  EXPECT_EQ(describe_answer(OID_802_3_MULTICAST_LIST, {1, 2, 3, 4, 5, 6, 7}, 18), "1 addresses: 01:02:03:04:05:06");
  EXPECT_EQ(describe_answer(OID_PRIV_CURRENT_BSSID, {0, 0x22}, 6).find(':'), std::string::npos);
  // Nor are words, counters or identifiers past the buffer made up as zeros.
  EXPECT_EQ(describe_record({2, 0, 0x07, 0xFC, 0x00, 0x09}, 60000), "record 0xFC07, length 2: 0x0900");
  EXPECT_EQ(describe_answer(OID_PRIV_GET_STATISTICS, {0, 0, 0, 0, 5, 0, 0, 0}, 4000), "statistics:\n  counter 1: 5");
  EXPECT_EQ(describe_answer(OID_GEN_SUPPORTED_LIST, {0, 0, 0, 0}, 400).substr(0, 14), "1 identifiers:");
}

}  // namespace
}  // namespace koralreq
