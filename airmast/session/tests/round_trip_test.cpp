// The manager's socket against emulated devices over real loopback UDP, on
// the virtual clock (loopback delivers a datagram before its send returns).
// Every test takes its own /24s, so that tests and concurrent runs never
// answer each other's searches, all with devices on port 8651.

#include <gtest/gtest.h>

#include <set>

#include "airmast/session/manager_socket.h"
#include "airmast/wire/checksum.h"
#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/local_config_request.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_text.h"

namespace {

using namespace std::chrono_literals;
using namespace airmast;
using Bytes = std::vector<std::uint8_t>;

// A PC running the manager: its socket, own address, message boxes and the
// frames its main dialog would get.
class Pc final : public FrameReceiver {
 public:
  Pc(platform::Loop& loop, const std::string& own) : loop_(loop), socket_(loop), own_(own), manager(socket_, own_, boxes) {
    manager.set_owner(this);
  }

  void frame_arrived() override { ++arrived; }
  void frame_received(const DecodedFrame& frame) override {
    frames.push_back({frame.header.type, Bytes(frame.payload.begin(), frame.payload.end())});
  }

  struct Frame {
    std::uint16_t type;
    Bytes payload;
  };

  // The first frame of `type` that arrives within `timeout`, taken out of
  // the received list.
  std::optional<Frame> wait_for(std::uint16_t type, platform::Duration timeout = 2s) {
    std::optional<Frame> found;
    loop_.run_until(
        [&] {
          for (auto it = frames.begin(); it != frames.end(); ++it) {
            if (it->type == type) {
              found = *it;
              frames.erase(it);
              return true;
            }
          }
          return found.has_value();
        },
        timeout);
    return found;
  }

  std::int32_t status_of(std::uint16_t reply_type) {
    const auto frame = wait_for(reply_type);
    EXPECT_TRUE(frame) << "no reply " << reply_type;
    return frame ? parse_status_word(frame->payload).value_or(12345) : 12345;
  }

  std::string own() const { return own_.lookup(); }
  std::uint16_t port() const { return socket_.local().port; }
  Ipv4Bytes own_bytes() const {
    Ipv4Bytes b{};
    ip_text_to_bytes(own(), b);
    return b;
  }

  platform::RecordingMessageBox boxes;

 private:
  platform::Loop& loop_;
  platform::UdpSocket socket_;
  platform::FixedOwnAddress own_;

 public:
  ManagerSocket manager;
  std::vector<Frame> frames;
  int arrived = 0;
};

sim::DeviceSetup device_at(const std::string& address, const std::string& ssid = "Koral") {
  auto setup = sim::parse_device(address + " ssid=" + ssid, nullptr);
  EXPECT_TRUE(setup) << address;
  setup->restart_time = 300ms;
  setup->firmware_write_time = 50ms;
  return *setup;
}

sim::ApDevice& add(sim::ApEmulator& emulator, const sim::DeviceSetup& setup) {
  std::string error;
  sim::ApDevice* device = emulator.add_device(setup, &error);
  if (device == nullptr) ADD_FAILURE() << error;
  return *device;
}

// The addresses of the devices that answer a search, waiting until
// `expected` have (or two seconds), then a little longer for any stray one.
std::set<std::string> search_answers(Pc& pc, platform::Loop& loop, std::size_t expected) {
  pc.manager.set_target(search_target(pc.own()));
  EXPECT_GT(pc.manager.open_and_send_search(), 0);
  std::set<std::string> addresses;
  auto collect = [&] {
    for (const auto& frame : pc.frames) {
      if (frame.type != MSG_SEARCH_RSP) continue;
      const auto record = SearchReplyRecord::parse(frame.payload);
      EXPECT_TRUE(record && record->is_valid());
      if (record) addresses.insert(ip_bytes_to_text(record->address));
    }
    pc.frames.clear();
    return addresses.size() >= expected;
  };
  loop.run_until(collect, 2s);
  loop.run_for(100ms);
  collect();
  return addresses;
}

TEST(RoundTrip, SearchReachesEveryDeviceOfTheOwnSlash24AndNoneOfAnother) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  koral_testing::LoopbackNet other;
  sim::ApEmulator emulator(loop);
  for (const std::string& address : {net.host(2), net.host(3), net.host(40), other.host(2), other.host(3)}) {
    add(emulator, device_at(address));
  }
  Pc first(loop, net.host(1));
  EXPECT_EQ(search_answers(first, loop, 3), (std::set<std::string>{net.host(2), net.host(3), net.host(40)}));
  Pc second(loop, other.host(1));
  EXPECT_EQ(search_answers(second, loop, 2), (std::set<std::string>{other.host(2), other.host(3)}));
  EXPECT_TRUE(first.boxes.shown().empty());
}

// Another host that has learnt the manager's port answers in the device's
// place: its datagrams are dropped unseen, the device's own go through.
TEST(RoundTrip, AForgedReplyFromAnotherAddressIsIgnored) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  add(emulator, device_at(net.host(2)));
  Pc pc(loop, net.host(1));
  pc.manager.set_target(net.host(2));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  ASSERT_TRUE(pc.wait_for(MSG_CONNECT_RSP));
  const int arrived = pc.arrived;

  platform::UdpSocket forger(loop);
  std::uint32_t forger_address = 0;
  ASSERT_TRUE(platform::parse_ipv4(net.host(3), forger_address));
  ASSERT_TRUE(forger.open_bound({forger_address, kAccessPointPort, false, false}, nullptr));
  MessageHeader header{MSG_LOGIN_RSP, 0, 0, 1};
  const auto forged = encode_frame(header, emit_status_word(kStatusSuccess));
  ASSERT_TRUE(forged);
  // Loopback queues it at once, ahead of the device's reply to what follows.
  ASSERT_GT(forger.send_to(net.host(1), pc.port(), *forged), 0);
  ASSERT_TRUE(pc.manager.send_keepalive());
  ASSERT_TRUE(pc.wait_for(MSG_KEEPALIVE_RSP));
  EXPECT_FALSE(pc.wait_for(MSG_LOGIN_RSP, 0ms)) << "the forged login reply was taken";
  EXPECT_EQ(pc.arrived, arrived + 1) << "only the device's reply arrived";
  EXPECT_TRUE(pc.boxes.shown().empty());
}

TEST(RoundTrip, AnAddressTakenTwiceIsRefused) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  add(emulator, device_at(net.host(2)));
  std::string error;
  EXPECT_EQ(emulator.add_device(device_at(net.host(2)), &error), nullptr);
  EXPECT_EQ(error, "cannot bind " + net.host(2) + ":8651");
  EXPECT_EQ(emulator.size(), 1u);
  // A second emulator (another test or program) cannot take it either.
  sim::ApEmulator second(loop);
  EXPECT_EQ(second.add_device(device_at(net.host(2)), &error), nullptr);
}

TEST(RoundTrip, ASessionConnectsLogsInAndReadsTheDevice) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  sim::ApDevice& device = add(emulator, device_at(net.host(2), "lobby"));
  device.set_link(70, 100);
  device.set_alarm_bits(kAlarmWirelessLink);
  Pc pc(loop, net.host(1));

  pc.manager.set_target(net.host(2));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  const auto connected = pc.wait_for(MSG_CONNECT_RSP);
  ASSERT_TRUE(connected);
  EXPECT_EQ(ip_bytes_to_text(AddressPayload::parse(connected->payload)->address), net.host(1));

  ASSERT_TRUE(pc.manager.send_login(LoginRequest{pc.own_bytes(), {"wrongpassword"}}.emit()));
  EXPECT_EQ(pc.status_of(MSG_LOGIN_RSP), kStatusFailure);
  ASSERT_TRUE(pc.manager.send_login(LoginRequest{pc.own_bytes(), {"password"}}.emit()));
  EXPECT_EQ(pc.status_of(MSG_LOGIN_RSP), kStatusSuccess);

  ASSERT_TRUE(pc.manager.send_get_config());
  const auto record = pc.wait_for(MSG_GET_CONFIG_RSP);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->payload.size(), kConfigRecordSize);
  EXPECT_TRUE(std::equal(record->payload.begin(), record->payload.end(), device.record().begin()));
  EXPECT_EQ(sim::read_identity(device.record()).ssid, "lobby");

  ASSERT_TRUE(pc.manager.send_station_list());
  const auto stations = pc.wait_for(MSG_STATION_LIST_RSP);
  ASSERT_TRUE(stations);
  EXPECT_EQ(stations->payload.size(), 916u);

  ASSERT_TRUE(pc.manager.send_keepalive());
  const auto alive = pc.wait_for(MSG_KEEPALIVE_RSP);
  ASSERT_TRUE(alive);
  const auto reply = KeepAliveReply::parse(alive->payload);
  EXPECT_EQ(reply->link_quality, 70);
  EXPECT_EQ(reply->signal_level, 100);
  EXPECT_EQ(reply->alarm_bits, std::optional<std::uint16_t>(kAlarmWirelessLink));

  pc.manager.send_disconnect_and_close();
  EXPECT_FALSE(pc.manager.is_open());
  loop.run_until([&] { return !device.session_holder(); }, 2s);
  EXPECT_FALSE(device.session_holder());
  EXPECT_TRUE(pc.boxes.shown().empty());
}

TEST(RoundTrip, ASecondPcIsToldWhichPcHoldsTheSession) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  add(emulator, device_at(net.host(2)));
  Pc holder(loop, net.host(1));
  Pc other(loop, net.host(9));
  holder.manager.set_target(net.host(2));
  other.manager.set_target(net.host(2));
  ASSERT_GT(holder.manager.open_and_send_connect(), 0);
  ASSERT_TRUE(holder.wait_for(MSG_CONNECT_RSP));
  ASSERT_GT(other.manager.open_and_send_connect(), 0);
  const auto told = other.wait_for(MSG_CONNECT_RSP);
  ASSERT_TRUE(told);
  EXPECT_EQ(ip_bytes_to_text(AddressPayload::parse(told->payload)->address), net.host(1));
}

TEST(RoundTrip, DeviceFaultsReachTheManagerAsItsMessagesAndChangeNothing) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  sim::ApDevice& device = add(emulator, device_at(net.host(2)));
  Pc pc(loop, net.host(1));
  pc.manager.set_target(net.host(2));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  ASSERT_TRUE(pc.wait_for(MSG_CONNECT_RSP));

  struct Case {
    sim::Fault::Kind kind;
    std::string prefix;
  };
  const Case cases[] = {
      {sim::Fault::Kind::kBadChecksum, "Invalid Message CHKSUM rx = "},
      {sim::Fault::Kind::kUnknownType, "Received unknown message (id = 99) from Access Point)"},
      {sim::Fault::Kind::kOversize, "Invalid Message Length (msglen = 1301)"},
  };
  for (const auto& c : cases) {
    pc.boxes.clear();
    const int arrived = pc.arrived;
    device.inject({c.kind, MSG_KEEPALIVE_REQ, 1, {}});
    ASSERT_TRUE(pc.manager.send_keepalive());
    loop.run_until([&] { return !pc.boxes.shown().empty(); }, 2s);
    ASSERT_EQ(pc.boxes.shown().size(), 1u) << c.prefix;
    EXPECT_EQ(pc.boxes.shown()[0].text.substr(0, c.prefix.size()), c.prefix);
    EXPECT_EQ(pc.arrived, arrived + 1);
  }
  EXPECT_TRUE(pc.frames.empty());
  EXPECT_TRUE(pc.manager.is_open());
  EXPECT_EQ(device.session_holder(), pc.own_bytes());

  device.inject({sim::Fault::Kind::kNoReply, MSG_KEEPALIVE_REQ, 1, {}});
  ASSERT_TRUE(pc.manager.send_keepalive());
  EXPECT_FALSE(pc.wait_for(MSG_KEEPALIVE_RSP, 300ms));

  device.inject({sim::Fault::Kind::kLateReply, MSG_KEEPALIVE_REQ, 1, 600ms});
  ASSERT_TRUE(pc.manager.send_keepalive());
  EXPECT_FALSE(pc.wait_for(MSG_KEEPALIVE_RSP, 300ms));
  EXPECT_TRUE(pc.wait_for(MSG_KEEPALIVE_RSP, 2s));
}

TEST(RoundTrip, AResetDeviceIsSilentUntilItHasRestarted) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  add(emulator, device_at(net.host(2)));
  Pc pc(loop, net.host(1));
  pc.manager.set_target(net.host(2));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  ASSERT_TRUE(pc.wait_for(MSG_CONNECT_RSP));
  ASSERT_TRUE(pc.manager.send_login(LoginRequest{pc.own_bytes(), {"password"}}.emit()));
  ASSERT_EQ(pc.status_of(MSG_LOGIN_RSP), kStatusSuccess);
  ASSERT_TRUE(pc.manager.send_reset());
  ASSERT_EQ(pc.status_of(MSG_RESET_RSP), kStatusSuccess);

  pc.manager.send_disconnect_and_close();
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  EXPECT_FALSE(pc.wait_for(MSG_CONNECT_RSP, 100ms));
  loop.run_for(300ms);
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  EXPECT_TRUE(pc.wait_for(MSG_CONNECT_RSP));
}

// A device set up for another network but plugged into the PC's is found by
// the search, given new settings by broadcast, and answers at its new
// address after its restart.
TEST(RoundTrip, LocalConfigurationMovesADeviceIntoTheOwnNetwork) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  koral_testing::LoopbackNet other;
  sim::ApEmulator emulator(loop);
  auto setup = device_at(other.host(50));
  ip_text_to_bytes(net.host(0), setup.segment);
  sim::ApDevice& device = add(emulator, setup);
  add(emulator, device_at(net.host(3)));
  Pc pc(loop, net.host(1));
  ASSERT_EQ(search_answers(pc, loop, 2), (std::set<std::string>{other.host(50), net.host(3)}));

  LocalConfigRequest request;
  request.own_address = pc.own_bytes();
  request.password = {"password"};
  request.mac = device.mac();
  ip_text_to_bytes(net.host(20), request.new_address);
  request.new_subnet_mask = {255, 255, 255, 0};
  ip_text_to_bytes(net.host(1), request.new_gateway);
  request.ssid = "moved";
  request.channel = 3;
  ASSERT_TRUE(pc.manager.send_local_config(request.emit()));
  EXPECT_EQ(pc.status_of(MSG_LOCAL_CONFIG_RSP), kStatusSuccess);
  loop.run_for(100ms);
  EXPECT_TRUE(pc.frames.empty());  // the other device of the segment kept quiet

  loop.run_for(400ms);
  pc.manager.set_target(net.host(20));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  EXPECT_TRUE(pc.wait_for(MSG_CONNECT_RSP));
  EXPECT_EQ(emulator.device(net.host(20)), &device);
}

TEST(RoundTrip, FirmwareTransferEndsWithTheWrittenAcknowledgement) {
  platform::VirtualLoop loop;
  koral_testing::LoopbackNet net;
  sim::ApEmulator emulator(loop);
  sim::ApDevice& device = add(emulator, device_at(net.host(2)));
  Pc pc(loop, net.host(1));
  pc.manager.set_target(net.host(2));
  ASSERT_GT(pc.manager.open_and_send_connect(), 0);
  ASSERT_TRUE(pc.wait_for(MSG_CONNECT_RSP));
  ASSERT_TRUE(pc.manager.send_login(LoginRequest{pc.own_bytes(), {"password"}}.emit()));
  ASSERT_EQ(pc.status_of(MSG_LOGIN_RSP), kStatusSuccess);
  ASSERT_TRUE(pc.manager.send_fw_start());
  ASSERT_TRUE(pc.wait_for(MSG_FW_START_RSP));

  Bytes image(1001);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i >> 2);
  const std::uint16_t count = static_cast<std::uint16_t>(image.size() / kFirmwareBlockData + 1);
  for (std::uint16_t k = 1; k <= count; ++k) {
    const std::size_t begin = (k - 1) * kFirmwareBlockData;
    const std::size_t size = std::min(kFirmwareBlockData, image.size() - begin);
    FirmwareBlockRequest block{count, k, static_cast<std::uint32_t>(image.size()), message_checksum(image),
                               Bytes(image.begin() + begin, image.begin() + begin + size)};
    ASSERT_TRUE(pc.manager.send_fw_block(block.emit()));
    const auto ack = pc.wait_for(MSG_FW_BLOCK_RSP);
    ASSERT_TRUE(ack);
    EXPECT_EQ(FirmwareBlockReply::parse(ack->payload)->block_number, k);
  }
  const auto written = pc.wait_for(MSG_FW_BLOCK_RSP);
  ASSERT_TRUE(written);
  EXPECT_EQ(FirmwareBlockReply::parse(written->payload)->block_number, kFirmwareWritten);
  EXPECT_EQ(device.firmware_image(), image);
}

}  // namespace
