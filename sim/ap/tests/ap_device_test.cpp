#include "sim/ap/ap_device.h"

#include <gtest/gtest.h>

#include <random>

#include "airmast/wire/checksum.h"
#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/local_config_request.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"
#include "airmast/wire/wire.h"
#include "sim/ap/firmware_file.h"

namespace {

using namespace std::chrono_literals;
using namespace airmast;
using Bytes = std::vector<std::uint8_t>;
using platform::Endpoint;
using platform::TimePoint;

const Ipv4Bytes kPc{10, 1, 1, 20};
const Ipv4Bytes kOtherPc{10, 1, 1, 30};
const Endpoint kPcEnd{0x0A010114, 40000};
const Endpoint kOtherEnd{0x0A01011E, 40001};

struct Answer {
  std::uint16_t type = 0;
  Bytes payload;
  platform::Duration delay{};
  FrameFault fault = FrameFault::kNone;
};

// Drives one device the way a manager would and reads its replies.
class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() : device(make_setup()) {}

  static sim::DeviceSetup make_setup() {
    sim::DeviceSetup setup;
    setup.address = {10, 1, 1, 2};
    setup.ssid = "lobby";
    setup.channel = 6;
    setup.password = "password";
    setup.restart_time = 5s;
    setup.firmware_write_time = 1s;
    return setup;
  }

  std::vector<Answer> send(std::uint16_t type, std::span<const std::uint8_t> payload, Endpoint from = kPcEnd) {
    MessageHeader header{type, 0, 0, 1};
    const auto frame = encode_frame(header, payload);
    std::vector<Answer> out;
    for (const auto& d : device.handle(*frame, from, now)) {
      EXPECT_EQ(d.to, from);
      const auto checked = check_frame(d.bytes);
      out.push_back(Answer{checked.header.type, Bytes(checked.payload.begin(), checked.payload.end()), d.delay,
                           checked.fault});
    }
    return out;
  }

  // The one reply to a request, which must be of `reply_type`.
  Answer one(std::uint16_t type, std::span<const std::uint8_t> payload, std::uint16_t reply_type,
             Endpoint from = kPcEnd) {
    auto answers = send(type, payload, from);
    EXPECT_EQ(answers.size(), 1u) << "request " << type;
    if (answers.empty()) return {};
    EXPECT_EQ(answers[0].type, reply_type);
    return answers[0];
  }

  std::int32_t status(std::uint16_t type, std::span<const std::uint8_t> payload, Endpoint from = kPcEnd) {
    const auto answer = one(type, payload, static_cast<std::uint16_t>(type + (type == 43 ? 3 : 1)), from);
    return parse_status_word(answer.payload).value_or(12345);
  }

  Ipv4Bytes connect(const Ipv4Bytes& pc = kPc, Endpoint from = kPcEnd) {
    const auto answer = one(MSG_CONNECT_REQ, AddressPayload{pc}.emit(), MSG_CONNECT_RSP, from);
    return AddressPayload::parse(answer.payload).value_or(AddressPayload{}).address;
  }

  std::int32_t login(const std::string& password, const Ipv4Bytes& pc = kPc, Endpoint from = kPcEnd) {
    return status(MSG_LOGIN_REQ, LoginRequest{pc, {password}}.emit(), from);
  }

  sim::ApDevice device;
  TimePoint now{10s};
};

TEST_F(DeviceTest, OnePcHoldsTheSessionAndASecondIsToldWho) {
  EXPECT_EQ(connect(), kPc);
  EXPECT_EQ(connect(kOtherPc, kOtherEnd), kPc);
  EXPECT_EQ(connect(), kPc);  // the holder may connect again
  send(MSG_DISCONNECT_REQ, AddressPayload{kOtherPc}.emit(), kOtherEnd);
  EXPECT_EQ(device.session_holder(), kPc);  // only the holder can let it go
  EXPECT_TRUE(send(MSG_DISCONNECT_REQ, AddressPayload{kPc}.emit()).empty());
  EXPECT_FALSE(device.session_holder());
  EXPECT_EQ(connect(kOtherPc, kOtherEnd), kOtherPc);
}

TEST_F(DeviceTest, ASilentHolderLosesTheSession) {
  connect();
  now += 31s;
  EXPECT_EQ(connect(kOtherPc, kOtherEnd), kOtherPc);
}

TEST_F(DeviceTest, LoginChecksPasswordAndHolder) {
  EXPECT_EQ(login("password"), kStatusFailure);  // no session yet
  connect();
  EXPECT_EQ(login("Password"), kStatusFailure);
  EXPECT_FALSE(device.logged_in());
  EXPECT_EQ(login("password", kOtherPc, kOtherEnd), kStatusFailure);
  EXPECT_EQ(login("password"), kStatusSuccess);
  EXPECT_TRUE(device.logged_in());
}

TEST_F(DeviceTest, PasswordChangeNeedsTheOldOneAndAProperNewOne) {
  connect();
  auto change = [&](const std::string& old_password, const std::string& new_password) {
    return status(MSG_CHANGE_PASSWORD_REQ, ChangePasswordRequest{kPc, {old_password}, {new_password}}.emit());
  };
  EXPECT_EQ(change("wrongpass", "newpassword"), kStatusFailure);
  EXPECT_EQ(change("password", "short"), kStatusFailure);
  EXPECT_EQ(change("password", std::string(40, 'x')), kStatusFailure);
  EXPECT_EQ(device.password(), "password");
  EXPECT_EQ(change("password", "newpassword"), kStatusSuccess);
  EXPECT_EQ(login("password"), kStatusFailure);
  EXPECT_EQ(login("newpassword"), kStatusSuccess);
}

TEST_F(DeviceTest, ProtectedRequestsNeedALoginFromTheHoldersSocket) {
  connect();
  const Bytes record(device.record().begin(), device.record().end());
  EXPECT_EQ(status(MSG_SET_DEFAULTS_REQ, {}), kStatusFailure);
  EXPECT_EQ(status(MSG_RESET_REQ, {}), kStatusFailure);
  EXPECT_EQ(status(MSG_SET_CONFIG_REQ, record), kStatusFailure);
  EXPECT_TRUE(send(MSG_FW_START_REQ, AddressPayload{kPc}.emit()).empty());  // never gets ready
  login("password");
  EXPECT_EQ(status(MSG_SET_DEFAULTS_REQ, {}, kOtherEnd), kStatusFailure);
  EXPECT_EQ(status(MSG_SET_DEFAULTS_REQ, {}), kStatusSuccess);
  EXPECT_EQ(device.restarts(), 0);
}

TEST_F(DeviceTest, ResetAnswersThenStaysSilentForTheRestartTime) {
  connect();
  login("password");
  EXPECT_EQ(status(MSG_RESET_REQ, {}), kStatusSuccess);
  EXPECT_FALSE(device.session_holder());
  now += 4s;
  EXPECT_TRUE(send(MSG_CONNECT_REQ, AddressPayload{kPc}.emit()).empty());
  EXPECT_TRUE(send(MSG_KEEPALIVE_REQ, {}).empty());
  now += 1s;
  EXPECT_EQ(connect(), kPc);
  EXPECT_FALSE(device.logged_in());
}

TEST_F(DeviceTest, SetDefaultsRestoresRadioSettingsButKeepsTheAddressAndPassword) {
  connect();
  login("password");
  auto record = device.record();
  sim::write_radio(record, "changed", 11);
  sim::write_network(record, {10, 1, 1, 2}, {255, 255, 0, 0}, {10, 1, 1, 254});
  ASSERT_EQ(status(MSG_SET_CONFIG_REQ, record), kStatusSuccess);
  ASSERT_EQ(device.restarts(), 1);  // the mask changed
  now += 5s;
  connect();
  login("password");
  ASSERT_EQ(sim::read_identity(device.record()).ssid, "changed");
  EXPECT_EQ(status(MSG_SET_DEFAULTS_REQ, {}), kStatusSuccess);
  const auto id = sim::read_identity(device.record());
  EXPECT_EQ(id.ssid, "lobby");
  EXPECT_EQ(id.channel, 6u);
  EXPECT_EQ(id.subnet_mask, (Ipv4Bytes{255, 255, 0, 0}));
  EXPECT_EQ(device.password(), "password");
}

TEST_F(DeviceTest, KeepAliveReportsLinkSignalAndAlarms) {
  device.set_link(91, 27);
  device.set_alarm_bits(kAlarmEthernetCable | kAlarmWirelessLink);
  const auto answer = one(MSG_KEEPALIVE_REQ, {}, MSG_KEEPALIVE_RSP);
  const auto reply = KeepAliveReply::parse(answer.payload);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->link_quality, 91);
  EXPECT_EQ(reply->signal_level, 27);
  EXPECT_EQ(reply->alarm_bits, std::optional<std::uint16_t>(3));
}

TEST_F(DeviceTest, SearchReplyDescribesTheDevice) {
  EXPECT_TRUE(send(MSG_SEARCH_REQ, Bytes{10, 1, 1, 20, 0, 0, 0, 0}).empty());  // no magic, no answer
  const auto answer = one(MSG_SEARCH_REQ, SearchRequest{kPc}.emit(), MSG_SEARCH_RSP);
  const auto record = SearchReplyRecord::parse(answer.payload);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->is_valid());
  EXPECT_EQ(ip_bytes_to_text(record->address), "10.1.1.2");
  EXPECT_EQ(ip_bytes_to_text(record->subnet_mask), "255.255.255.0");
  EXPECT_EQ(ip_bytes_to_text(record->gateway), "10.1.1.1");
  EXPECT_EQ(record->ssid(), "lobby");
  EXPECT_EQ(record->channel, 6u);
  EXPECT_EQ(mac_bytes_to_text(record->mac), "02:4B:0A:01:01:02");
}

LocalConfigRequest local_config(const MacBytes& mac, const std::string& password) {
  LocalConfigRequest request;
  request.own_address = kPc;
  request.password = {password};
  request.mac = mac;
  request.new_address = {10, 1, 1, 77};
  request.new_subnet_mask = {255, 255, 255, 0};
  request.new_gateway = {10, 1, 1, 1};
  request.ssid = "moved";
  request.channel = 11;
  return request;
}

TEST_F(DeviceTest, LocalConfigIsForTheNamedDeviceAndNeedsItsPassword) {
  MacBytes other = device.mac();
  other[5] ^= 1;
  EXPECT_TRUE(send(MSG_LOCAL_CONFIG_REQ, local_config(other, "password").emit()).empty());
  EXPECT_EQ(status(MSG_LOCAL_CONFIG_REQ, local_config(device.mac(), "wrongpass").emit()), kStatusFailure);
  auto bad_address = local_config(device.mac(), "password");
  bad_address.new_address = {10, 1, 1, 0};
  EXPECT_EQ(status(MSG_LOCAL_CONFIG_REQ, bad_address.emit()), kStatusFailure);
  EXPECT_EQ(ip_bytes_to_text(device.address()), "10.1.1.2");

  EXPECT_EQ(status(MSG_LOCAL_CONFIG_REQ, local_config(device.mac(), "password").emit()), kStatusSuccess);
  EXPECT_EQ(ip_bytes_to_text(device.address()), "10.1.1.77");
  EXPECT_TRUE(device.restarting(now));
  const auto id = sim::read_identity(device.record());
  EXPECT_EQ(id.ssid, "moved");
  EXPECT_EQ(id.channel, 11u);
}

TEST_F(DeviceTest, ConfigurationRecordGoesOnlyToTheHolderAndComesBackChecked) {
  EXPECT_TRUE(send(MSG_GET_CONFIG_REQ, AddressPayload{kPc}.emit()).empty());
  connect();
  const auto got = one(MSG_GET_CONFIG_REQ, AddressPayload{kPc}.emit(), MSG_GET_CONFIG_RSP);
  ASSERT_EQ(got.payload.size(), 1052u);
  // AP type at 0x034, firmware version at 0x14E, SSID length and text at 0x004.
  EXPECT_EQ(get_be32(got.payload, 0x034), 1u);
  EXPECT_EQ(get_be16(got.payload, 0x14E), 0x0204);
  EXPECT_EQ(get_text(got.payload, 0x006, 40, get_be16(got.payload, 0x004)), "lobby");

  login("password");
  struct Case {
    std::size_t offset;
    std::uint32_t value;
  };
  // Channel at 0x030, AP type at 0x034, SSID length at 0x004 (16 bits),
  // PrivacyInvoked at 0x050 (16 bits), Power Control at 0x418 (a byte).
  for (const Case c : {Case{0x030, 14}, Case{0x030, 0}, Case{0x034, 4}}) {
    Bytes bad = got.payload;
    put_be32(bad, c.offset, c.value);
    EXPECT_EQ(status(MSG_SET_CONFIG_REQ, bad), kStatusFailure) << c.offset << "=" << c.value;
  }
  for (const Case c : {Case{0x004, 33}, Case{0x050, 3}}) {
    Bytes bad = got.payload;
    put_be16(bad, c.offset, static_cast<std::uint16_t>(c.value));
    EXPECT_EQ(status(MSG_SET_CONFIG_REQ, bad), kStatusFailure) << c.offset << "=" << c.value;
  }
  Bytes too_strong = got.payload;
  too_strong[0x418] = 7;
  EXPECT_EQ(status(MSG_SET_CONFIG_REQ, too_strong), kStatusFailure);
  EXPECT_EQ(status(MSG_SET_CONFIG_REQ, Bytes(got.payload.begin(), got.payload.end() - 1)), kStatusFailure);

  std::vector<sim::ConfigRecord> kept;
  device.on_record_changed([&](const sim::ConfigRecord& r) { kept.push_back(r); });
  Bytes powered = got.payload;
  powered[0x418] = 2;                                   // Power Control: takes effect at once
  put_bytes(powered, 0x04A, MacBytes{9, 9, 9, 9, 9, 9});  // reported, not settable
  put_be16(powered, 0x14E, 0x0909);                       // likewise
  powered[1051] = 0x5A;                                   // reserved: kept as zero
  EXPECT_EQ(status(MSG_SET_CONFIG_REQ, powered), kStatusSuccess);
  EXPECT_EQ(device.restarts(), 0);
  EXPECT_EQ(device.record()[0x418], 2);
  EXPECT_EQ(device.record()[1051], 0);
  auto id = sim::read_identity(device.record());
  EXPECT_EQ(id.mac, device.mac());
  EXPECT_EQ(mac_bytes_to_text(id.mac), "02:4B:0A:01:01:02");
  EXPECT_EQ(id.firmware_version, 0x0204);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], device.record());

  Bytes changed(device.record().begin(), device.record().end());
  put_be32(changed, 0x030, 13);
  EXPECT_EQ(status(MSG_SET_CONFIG_REQ, changed), kStatusSuccess);
  EXPECT_EQ(device.restarts(), 1);  // a new channel takes a restart
  id = sim::read_identity(device.record());
  EXPECT_EQ(id.channel, 13u);
}

TEST_F(DeviceTest, RadioOptionTextsAreCheckedAsTheDeviceTakesThem) {
  connect();
  const auto got = one(MSG_GET_CONFIG_REQ, AddressPayload{kPc}.emit(), MSG_GET_CONFIG_RSP);
  login("password");
  // The thirteen texts stand in 8-byte areas from 0x1A8, NUL-terminated.
  const auto with_option = [&](std::size_t option, std::string_view text) {
    Bytes b = got.payload;
    const std::size_t at = 0x1A8 + 8 * option;
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 8), 0);
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const struct {
    std::size_t option;
    const char* text;
    bool taken;
  } cases[] = {
      {0, "abc", false},   {0, "0", false},      {0, "65535", true}, {0, "65536", false}, {0, "200", true},
      {1, "-5", false},    {1, "", false},       {1, "255", true},   {1, "256", false},   {1, " 3", false},
      {2, "1", false},     {2, "true", true},    {3, "TRUE", false}, {3, "false", true},  {4, "255", true},
      {4, "256", false},   {5, "65535", true},   {5, "1e3", false},  {6, "0", true},      {6, "65536", false},
      {7, "5.5", true},    {7, "3", false},      {7, "", false},     {8, "", true},       {9, "11", true},
      {10, "5.50", false}, {12, "1234567", false}, {12, "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status(MSG_SET_CONFIG_REQ, with_option(c.option, c.text)), c.taken ? kStatusSuccess : kStatusFailure)
        << c.option << " '" << c.text << "'";
  }
}

TEST(DeviceRecord, ADeviceStartsWithAKeptRecordUnlessTheDeviceWouldRefuseIt) {
  sim::DeviceSetup setup;
  setup.address = {10, 1, 1, 2};
  sim::ConfigRecord kept = sim::default_record({});
  sim::write_network(kept, {10, 1, 1, 9}, {255, 255, 255, 0}, {10, 1, 1, 1});
  sim::write_radio(kept, "kept", 3);
  setup.record = kept;
  sim::ApDevice device(setup);
  EXPECT_EQ(ip_bytes_to_text(device.address()), "10.1.1.9");
  EXPECT_EQ(sim::read_identity(device.record()).ssid, "kept");

  sim::write_radio(kept, "kept", 14);  // no channel 14 here
  setup.record = kept;
  sim::ApDevice fresh(setup);
  EXPECT_EQ(ip_bytes_to_text(fresh.address()), "10.1.1.2");
}

TEST_F(DeviceTest, StationTableListsTheStationsWithTheirConnectedTime) {
  connect();
  const auto got = one(MSG_STATION_LIST_REQ, AddressPayload{kPc}.emit(), MSG_STATION_LIST_RSP);
  ASSERT_EQ(got.payload.size(), 916u);
  EXPECT_EQ(get_be32(got.payload, 4), 1u);
  EXPECT_EQ(get_be32(got.payload, 12), 2u);
  EXPECT_EQ(get_be32(got.payload, 16 + 16), 3600u + 10u);  // plus the device's 10 s of uptime
  device.stations().resize(20);
  const auto full = one(MSG_STATION_LIST_REQ, AddressPayload{kPc}.emit(), MSG_STATION_LIST_RSP);
  EXPECT_EQ(get_be32(full.payload, 12), 15u);
}

TEST(DeviceStations, AVisitorAssociatesAndLeavesEveryPeriod) {
  sim::DeviceSetup setup;
  setup.address = {10, 1, 1, 2};
  setup.station_churn = 60s;
  sim::ApDevice device(setup);
  EXPECT_EQ(device.associated(TimePoint{30s}).size(), 2u);
  const auto visited = device.associated(TimePoint{90s});
  ASSERT_EQ(visited.size(), 3u);
  EXPECT_EQ(visited[2].connected_seconds, 30u);
  EXPECT_EQ(visited[2].address, (Ipv4Bytes{10, 1, 1, 150}));
  EXPECT_EQ(device.associated(TimePoint{130s}).size(), 2u);
  EXPECT_EQ(device.associated(TimePoint{190s}).size(), 3u);
}

class FirmwareTest : public DeviceTest {
 protected:
  void SetUp() override {
    connect();
    login("password");
    ASSERT_EQ(one(MSG_FW_START_REQ, AddressPayload{kPc}.emit(), MSG_FW_START_RSP).type, MSG_FW_START_RSP);
    image.assign(960, 0);
    for (std::size_t i = 256; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
    image[264] = 0xBE;
    image[265] = 0xAF;
    image[266] = 3;
    image[267] = 1;
  }

  std::vector<Answer> block(std::uint16_t k, std::uint16_t checksum_xor = 0) {
    const std::uint16_t count = static_cast<std::uint16_t>(image.size() / 480 + 1);
    const std::size_t begin = (k - 1) * 480u;
    const std::size_t size = k < count ? 480 : image.size() % 480;
    FirmwareBlockRequest request{count, k, static_cast<std::uint32_t>(image.size()),
                                 static_cast<std::uint16_t>(message_checksum(image) ^ checksum_xor),
                                 Bytes(image.begin() + begin, image.begin() + begin + size)};
    return send(MSG_FW_BLOCK_REQ, request.emit());
  }

  static std::pair<std::int32_t, std::uint16_t> ack(const Answer& a) {
    EXPECT_EQ(a.type, MSG_FW_BLOCK_RSP);
    const auto reply = FirmwareBlockReply::parse(a.payload);
    return reply ? std::make_pair(reply->status, reply->block_number) : std::make_pair(0, std::uint16_t{0});
  }

  Bytes image;
};

TEST_F(FirmwareTest, AFullTransferIsAcknowledgedBlockByBlockThenWritten) {
  auto a = block(1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(ack(a[0]), std::make_pair(0, std::uint16_t{1}));
  a = block(1);  // a repeat, as after a lost acknowledgement
  EXPECT_EQ(ack(a[0]), std::make_pair(0, std::uint16_t{1}));
  EXPECT_EQ(ack(block(2)[0]), std::make_pair(0, std::uint16_t{2}));
  a = block(3);  // 960 bytes: the third block carries no data
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(ack(a[0]), std::make_pair(0, std::uint16_t{3}));
  EXPECT_EQ(ack(a[1]), std::make_pair(0, kFirmwareWritten));
  EXPECT_EQ(a[1].delay, 1s);
  EXPECT_EQ(device.firmware_image(), image);
  EXPECT_EQ(device.firmware_writes(), 1);
  EXPECT_EQ(sim::read_identity(device.record()).firmware_version, 0x0301);
  EXPECT_TRUE(device.restarting(now));
}

TEST_F(FirmwareTest, OutOfOrderOrDamagedBlocksAreRefusedWithTheLastGoodNumber) {
  EXPECT_EQ(ack(block(2)[0]), std::make_pair(-1, std::uint16_t{0}));
  EXPECT_EQ(ack(block(1)[0]), std::make_pair(0, std::uint16_t{1}));
  EXPECT_EQ(ack(block(3)[0]), std::make_pair(-1, std::uint16_t{1}));
  EXPECT_EQ(ack(block(2)[0]), std::make_pair(0, std::uint16_t{2}));
  auto a = block(3, 0x0001);  // the image checksum does not match
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(ack(a[0]), std::make_pair(-1, std::uint16_t{0}));
  EXPECT_EQ(device.firmware_writes(), 0);
  EXPECT_EQ(ack(block(1)[0]), std::make_pair(0, std::uint16_t{1}));
}

TEST_F(FirmwareTest, StopEndsTheTransfer) {
  EXPECT_EQ(ack(block(1)[0]), std::make_pair(0, std::uint16_t{1}));
  EXPECT_EQ(status(MSG_FW_STOP_REQ, {}), kStatusSuccess);
  EXPECT_EQ(ack(block(2)[0]), std::make_pair(-1, std::uint16_t{0}));
}

TEST_F(DeviceTest, InjectedFaultsShapeTheRepliesForTheirCount) {
  struct Case {
    sim::Fault::Kind kind;
    FrameFault seen;
  };
  const Case cases[] = {
      {sim::Fault::Kind::kBadChecksum, FrameFault::kBadChecksum},
      {sim::Fault::Kind::kUnknownType, FrameFault::kUnknownType},
      {sim::Fault::Kind::kOversize, FrameFault::kOversize},
  };
  for (const auto& c : cases) {
    device.inject({c.kind, MSG_KEEPALIVE_REQ, 1, {}});
    EXPECT_TRUE(send(MSG_SEARCH_REQ, SearchRequest{kPc}.emit())[0].fault == FrameFault::kNone);
    auto answers = send(MSG_KEEPALIVE_REQ, {});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].fault, c.seen);
    EXPECT_EQ(send(MSG_KEEPALIVE_REQ, {})[0].fault, FrameFault::kNone);  // used up
  }

  device.inject({sim::Fault::Kind::kNoReply, MSG_CONNECT_REQ, 2, {}});
  EXPECT_TRUE(send(MSG_CONNECT_REQ, AddressPayload{kPc}.emit()).empty());
  EXPECT_FALSE(device.session_holder());  // the request was lost, not just its answer
  EXPECT_TRUE(send(MSG_CONNECT_REQ, AddressPayload{kPc}.emit()).empty());
  EXPECT_EQ(connect(), kPc);

  device.inject({sim::Fault::Kind::kLateReply, 0, -1, 1500ms});
  EXPECT_EQ(send(MSG_KEEPALIVE_REQ, {})[0].delay, 1500ms);
  EXPECT_EQ(send(MSG_KEEPALIVE_REQ, {})[0].delay, 1500ms);
  device.clear_faults();
  EXPECT_EQ(send(MSG_KEEPALIVE_REQ, {})[0].delay, 0ms);
}

TEST_F(DeviceTest, BadFramesAreIgnoredAndChangeNothing) {
  MessageHeader header{MSG_CONNECT_REQ, 0, 0, 1};
  auto frame = *encode_frame(header, AddressPayload{kPc}.emit());
  auto bad = frame;
  bad[4] ^= 0x80;
  EXPECT_TRUE(device.handle(bad, kPcEnd, now).empty());
  EXPECT_TRUE(device.handle(std::span(frame).first(10), kPcEnd, now).empty());
  EXPECT_TRUE(send(MSG_CONNECT_REQ, Bytes{10, 1, 1}).empty());  // short payload
  EXPECT_TRUE(send(MSG_CONNECT_RSP, AddressPayload{kPc}.emit()).empty());  // a reply, not a request
  EXPECT_FALSE(device.session_holder());
  EXPECT_EQ(device.datagrams_ignored(), 2);
}

// Random datagrams and damaged copies of every request: the device must
// never fail, and in the sanitizer build never read beyond what it was given.
TEST(DeviceRobustness, SurvivesArbitraryDatagrams) {
  sim::DeviceSetup setup;
  setup.address = {10, 1, 1, 2};
  setup.restart_time = 0s;
  sim::ApDevice device(setup);
  std::mt19937 rng(1234);
  std::vector<Bytes> seeds;
  for (std::uint16_t type : {1, 5, 7, 9, 11, 21, 23, 25, 27, 29, 41, 43, 47, 51, 53}) {
    Bytes payload(rng() % 1200, 0);
    for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
    if (payload.size() >= 4 && rng() % 2) std::copy(kPc.begin(), kPc.end(), payload.begin());
    MessageHeader header{type, 0, 0, 1};
    seeds.push_back(*encode_frame(header, payload));
  }
  TimePoint now{0};
  for (int i = 0; i < 20000; ++i) {
    Bytes d;
    if (i % 3 == 0) {
      d.resize(rng() % 1400);
      for (auto& b : d) b = static_cast<std::uint8_t>(rng());
    } else {
      d = seeds[rng() % seeds.size()];
      if (!d.empty() && i % 3 == 2) d.resize(rng() % d.size());
      if (!d.empty() && i % 5 == 0) d[rng() % d.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      // Re-frame so that the damage gets past the checksum into the payload checks.
      if (d.size() >= 8 && i % 2 == 0) {
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(d.size() - 8, 1300));
        MessageHeader header{get_be16(d, 0), 0, 0, 1};
        d = *encode_frame(header, std::span(d).subspan(8, length));
      }
    }
    now += 1ms;
    for (const auto& out : device.handle(d, kPcEnd, now)) {
      ASSERT_GE(out.bytes.size(), 8u);
    }
  }
  // Still a working device afterwards.
  MessageHeader header{MSG_KEEPALIVE_REQ, 0, 0, 1};
  const auto replies = device.handle(*encode_frame(header, {}), kPcEnd, now + 1s);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(check_frame(replies[0].bytes).header.type, MSG_KEEPALIVE_RSP);
}

}  // namespace

TEST_F(FirmwareTest, LostAndDuplicatedAcknowledgementsStillLeaveOneWholeImage) {
  // The second block's acknowledgement is lost; the block itself is taken.
  device.inject({sim::Fault::Kind::kLostReply, MSG_FW_BLOCK_REQ, 1, {}, 1});
  EXPECT_EQ(ack(block(1)[0]), std::make_pair(0, std::uint16_t{1}));
  EXPECT_TRUE(block(2).empty());
  // The manager's retry of block 2 is answered as a repeat.
  device.inject({sim::Fault::Kind::kDuplicateReply, MSG_FW_BLOCK_REQ, 1, {}});
  auto a = block(2);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(ack(a[0]), std::make_pair(0, std::uint16_t{2}));
  EXPECT_EQ(ack(a[1]), std::make_pair(0, std::uint16_t{2}));
  a = block(3);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(ack(a[1]), std::make_pair(0, kFirmwareWritten));
  EXPECT_EQ(device.firmware_image(), image);
  EXPECT_EQ(device.firmware_writes(), 1);
}

TEST_F(FirmwareTest, ADeviceThatRestartsMidTransferKeepsItsFirmwareAndRefusesTheRest) {
  EXPECT_EQ(ack(block(1)[0]), std::make_pair(0, std::uint16_t{1}));
  device.inject({sim::Fault::Kind::kRestart, MSG_FW_BLOCK_REQ, 1, {}});
  EXPECT_TRUE(block(2).empty());
  EXPECT_TRUE(device.restarting(now));
  EXPECT_EQ(device.restarts(), 1);
  while (device.restarting(now)) now += 1s;
  // Its session went with the restart: the rest of the image is refused.
  EXPECT_EQ(ack(block(2)[0]).first, -1);
  EXPECT_EQ(ack(block(3)[0]).first, -1);
  EXPECT_EQ(device.firmware_writes(), 0);
  EXPECT_EQ(sim::read_identity(device.record()).firmware_version, 0x0204);
}

TEST(FirmwareFile, WritesAValidImageOfTheAskedVersionAndSize) {
  const auto file = sim::firmware_elf(0x0301, 1 << 20);
  ASSERT_GT(file.size(), 64u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0x7F, 'E', 'L', 'F', 1, 2}));
  EXPECT_EQ((file[44] << 8) | file[45], 2);  // e_phnum
  // Program header 2: its segment's offset and size, big-endian.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  const std::uint32_t seg2 = be32(84 + 4), seg2_size = be32(84 + 16), seg1_size = be32(52 + 16);
  EXPECT_EQ(256 + seg2_size + seg1_size, 1u << 20);
  EXPECT_EQ(Bytes(file.begin() + seg2 + 8, file.begin() + seg2 + 12), (Bytes{0xBE, 0xAF, 3, 1}));
  EXPECT_NE(sim::firmware_elf(0x0302, 1 << 20), file);
  EXPECT_TRUE(sim::firmware_elf(0x0301, 268).empty());
}

TEST(DeviceAlarms, AFlappingCableAlarmTurnsOnAndOffEveryPeriod) {
  sim::DeviceSetup setup;
  setup.address = {10, 1, 1, 2};
  setup.alarm_bits = 2;
  setup.alarm_flap = 10s;
  sim::ApDevice device(setup);
  MessageHeader header{MSG_KEEPALIVE_REQ, 0, 0, 1};
  const auto frame = encode_frame(header, {});
  auto bits_at = [&](platform::Duration t) {
    const auto out = device.handle(*frame, kPcEnd, TimePoint{t});
    EXPECT_EQ(out.size(), 1u);
    const auto reply = KeepAliveReply::parse(check_frame(out.at(0).bytes).payload);
    return reply ? reply->alarm_bits : 0xFFFF;
  };
  EXPECT_EQ(bits_at(5s), 2);
  EXPECT_EQ(bits_at(15s), 3);
  EXPECT_EQ(bits_at(25s), 2);
}
