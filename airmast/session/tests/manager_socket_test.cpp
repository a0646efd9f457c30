#include "airmast/session/manager_socket.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "airmast/wire/frame.h"
#include "airmast/wire/session_requests.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::MessageIcon;

// A socket that records what is sent and hands out scripted datagrams.
class ScriptedSocket final : public platform::DatagramSocket {
 public:
  struct Sent {
    std::string host;
    std::uint16_t port;
    Bytes bytes;
  };

  bool open(bool broadcast, std::function<void()> on_readable) override {
    ++opens;
    last_broadcast = broadcast;
    if (fail_open) return false;
    open_ = true;
    readable = std::move(on_readable);
    return true;
  }
  void close() override {
    open_ = false;
    ++closes;
  }
  bool is_open() const override { return open_; }
  long send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) override {
    if (fail_send || !open_) return -1;
    sent.push_back({host, port, Bytes(bytes.begin(), bytes.end())});
    return static_cast<long>(bytes.size());
  }
  long receive(std::span<std::uint8_t> buffer, platform::Endpoint* from) override {
    if (inbox.empty()) return -1;
    const Bytes datagram = std::move(inbox.front());
    inbox.pop_front();
    const std::size_t n = std::min(buffer.size(), datagram.size());
    std::copy_n(datagram.begin(), n, buffer.begin());
    if (from != nullptr) *from = senders.front();
    senders.pop_front();
    return static_cast<long>(n);
  }

  // A datagram from the device the tests aim at, 10.0.0.50, or from `sender`.
  void deliver(Bytes datagram, platform::Endpoint sender = {0x0A000032, 8651}) {
    arrive(std::move(datagram), sender);
    ASSERT_TRUE(readable);
    readable();
  }
  // Queued without the readable notification.
  void arrive(Bytes datagram, platform::Endpoint sender = {0x0A000032, 8651}) {
    inbox.push_back(std::move(datagram));
    senders.push_back(sender);
  }

  bool fail_open = false;
  bool fail_send = false;
  bool last_broadcast = false;
  int opens = 0;
  int closes = 0;
  std::vector<Sent> sent;
  std::deque<Bytes> inbox;
  std::deque<platform::Endpoint> senders;
  std::function<void()> readable;

 private:
  bool open_ = false;
};

class RecordingReceiver final : public airmast::FrameReceiver {
 public:
  void frame_arrived() override { ++arrived; }
  void frame_received(const airmast::DecodedFrame& frame) override {
    frames.push_back({frame.header, Bytes(frame.payload.begin(), frame.payload.end())});
  }
  struct Got {
    airmast::MessageHeader header;
    Bytes payload;
  };
  int arrived = 0;
  std::vector<Got> frames;
};

class ManagerSocketTest : public ::testing::Test {
 protected:
  ManagerSocketTest() : own("10.0.0.7"), manager(socket, own, boxes) {
    manager.set_owner(&receiver);
  }

  Bytes frame(std::uint16_t type, const Bytes& payload) {
    airmast::MessageHeader header{type, 0, 0, 1};
    return *airmast::encode_frame(header, payload);
  }

  ScriptedSocket socket;
  platform::FixedOwnAddress own;
  platform::RecordingMessageBox boxes;
  RecordingReceiver receiver;
  airmast::ManagerSocket manager;
};

TEST_F(ManagerSocketTest, SearchGoesToTheOwnBroadcastAddressWithTheExpectedBytes) {
  manager.set_target(airmast::search_target(own.lookup()));
  EXPECT_EQ(manager.open_and_send_search(), 16);
  ASSERT_EQ(socket.sent.size(), 1u);
  EXPECT_EQ(socket.sent[0].host, "10.0.0.255");
  EXPECT_EQ(socket.sent[0].port, 8651);
  EXPECT_EQ(socket.sent[0].bytes, (Bytes{0x00, 0x29, 0x00, 0x08, 0x56, 0x27, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x07,
                                         0xA5, 0xA5, 0xF9, 0xF9}));
  EXPECT_TRUE(socket.last_broadcast);
  EXPECT_TRUE(manager.is_open());
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ManagerSocketTest, ConnectCarriesTheOwnAddressAndOpensTheSession) {
  manager.set_target("10.0.0.50");
  EXPECT_EQ(manager.target_port(), 8651);
  EXPECT_EQ(manager.open_and_send_connect(), 12);
  ASSERT_EQ(socket.sent.size(), 1u);
  const auto checked = airmast::check_frame(socket.sent[0].bytes);
  EXPECT_EQ(checked.fault, airmast::FrameFault::kNone);
  EXPECT_EQ(checked.header.type, airmast::MSG_CONNECT_REQ);
  EXPECT_EQ(checked.header.flag, 1);
  EXPECT_EQ(Bytes(checked.payload.begin(), checked.payload.end()), (Bytes{10, 0, 0, 7}));
  EXPECT_TRUE(manager.is_open());
}

TEST_F(ManagerSocketTest, FailedConnectOrSearchShowsItsPlainBoxAndClosesTheSocket) {
  struct Case {
    bool fail_open;
    bool search;
    const char* text;
  };
  const Case cases[] = {
      {true, false, "Invalid Client IP Setting (Debug Code 1)"},
      {false, false, "Invalid Client IP Setting (Debug Code 1)"},
      {true, true, "Invalid Client IP Setting (Debug Code 41)"},
      {false, true, "Invalid Client IP Setting (Debug Code 41)"},
  };
  for (const auto& c : cases) {
    ScriptedSocket failing;
    failing.fail_open = c.fail_open;
    failing.fail_send = !c.fail_open;
    platform::RecordingMessageBox shown;
    airmast::ManagerSocket m(failing, own, shown);
    m.set_target("10.0.0.50");
    EXPECT_LT(c.search ? m.open_and_send_search() : m.open_and_send_connect(), 0);
    EXPECT_FALSE(m.is_open());
    EXPECT_FALSE(failing.is_open());
    ASSERT_EQ(shown.shown().size(), 1u);
    EXPECT_EQ(shown.shown()[0].text, c.text);
    EXPECT_EQ(shown.shown()[0].icon, MessageIcon::kNone);
  }
}

TEST_F(ManagerSocketTest, EachRequestShowsItsOwnDebugCodeWhenItCannotBeSent) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  socket.fail_send = true;
  const std::array<std::uint8_t, 46> login{};
  const std::array<std::uint8_t, 88> change{};
  const std::array<std::uint8_t, 116> local{};
  const std::array<std::uint8_t, 1052> record{};
  const Bytes block(20, 0);
  struct Case {
    std::function<bool()> send;
    const char* text;
  };
  const Case cases[] = {
      {[&] { return manager.send_login(login); }, "Invalid Client IP Setting (Debug Code 5)"},
      {[&] { return manager.send_change_password(change); }, "Invalid Client IP Setting (Debug Code 7)"},
      {[&] { return manager.send_set_defaults(); }, "Invalid Client IP Setting (Debug Code 9)"},
      {[&] { return manager.send_reset(); }, "Invalid Client IP Setting (Debug Code 11)"},
      {[&] { return manager.send_keepalive(); }, "Invalid Client IP Setting (Debug Code 23)"},
      {[&] { return manager.send_fw_start(); }, "Invalid Client IP Setting (Debug Code 25)"},
      {[&] { return manager.send_fw_block(block); }, "Invalid Client IP Setting (Debug Code 27)"},
      {[&] { return manager.send_local_config(local); }, "Invalid Client IP Setting (Debug Code 43)"},
      {[&] { return manager.send_station_list(); }, "Invalid Client IP Setting (Debug Code 47)"},
      {[&] { return manager.send_get_config(); }, "Invalid Client IP Setting (Debug Code 3)"},
      {[&] { return manager.send_set_config(record); }, "Invalid Client IP Setting (Debug Code 19)"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EXPECT_FALSE(c.send()) << c.text;
    ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
    EXPECT_EQ(boxes.shown()[0].text, c.text);
    EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::kStop);
  }
  boxes.clear();
  EXPECT_FALSE(manager.send_fw_stop());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(airmast::send_failure_text(airmast::MSG_FW_STOP_REQ), "Invalid Client IP Setting (Debug Code 29)");
  EXPECT_TRUE(manager.is_open());  // a failed request leaves the session alone
}

TEST_F(ManagerSocketTest, RequestsCarryTheirTypeAndPayload) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  std::array<std::uint8_t, 1052> record{};
  record[1051] = 0x77;
  ASSERT_TRUE(manager.send_set_config(record));
  ASSERT_TRUE(manager.send_get_config());
  ASSERT_TRUE(manager.send_reset());
  ASSERT_EQ(socket.sent.size(), 4u);
  const auto set = airmast::check_frame(socket.sent[1].bytes);
  EXPECT_EQ(set.fault, airmast::FrameFault::kNone);
  EXPECT_EQ(set.header.type, airmast::MSG_SET_CONFIG_REQ);
  EXPECT_EQ(set.payload.size(), 1052u);
  EXPECT_EQ(set.payload[1051], 0x77);
  const auto get = airmast::check_frame(socket.sent[2].bytes);
  EXPECT_EQ(get.header.type, airmast::MSG_GET_CONFIG_REQ);
  EXPECT_EQ(Bytes(get.payload.begin(), get.payload.end()), (Bytes{10, 0, 0, 7}));
  EXPECT_EQ(airmast::check_frame(socket.sent[3].bytes).header.length, 0);
}

TEST_F(ManagerSocketTest, OversizePayloadIsRefusedBeforeAnythingIsSent) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  EXPECT_FALSE(manager.send_fw_block(Bytes(1301, 1)));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Message length limited to MSG_LEN",
                                                     "Invalid Client IP Setting (Debug Code 27)"}));
  EXPECT_EQ(socket.sent.size(), 1u);
  EXPECT_TRUE(manager.send_fw_block(Bytes(1300, 1)));
}

TEST_F(ManagerSocketTest, KeepAliveAndDisconnectOnlyWhileOpen) {
  manager.set_target("10.0.0.50");
  socket.open(false, nullptr);  // a socket that exists but whose session never opened
  EXPECT_FALSE(manager.send_keepalive());
  manager.send_disconnect_and_close();
  EXPECT_TRUE(socket.sent.empty());
  EXPECT_TRUE(boxes.shown().empty());

  ASSERT_GT(manager.open_and_send_connect(), 0);
  EXPECT_TRUE(manager.send_keepalive());
  manager.send_disconnect_and_close();
  EXPECT_FALSE(manager.is_open());
  EXPECT_FALSE(socket.is_open());
  ASSERT_EQ(socket.sent.size(), 3u);
  const auto disconnect = airmast::check_frame(socket.sent[2].bytes);
  EXPECT_EQ(disconnect.header.type, airmast::MSG_DISCONNECT_REQ);
  EXPECT_EQ(Bytes(disconnect.payload.begin(), disconnect.payload.end()), (Bytes{10, 0, 0, 7}));
  EXPECT_FALSE(manager.send_keepalive());
}

TEST_F(ManagerSocketTest, AGoodFrameFromTheTargetReachesTheOwner) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  socket.deliver(frame(airmast::MSG_CONNECT_RSP, {10, 0, 0, 7}), {0x0A000032, 40000});
  ASSERT_EQ(receiver.frames.size(), 1u);
  EXPECT_EQ(receiver.frames[0].header.type, airmast::MSG_CONNECT_RSP);
  EXPECT_EQ(receiver.frames[0].header.length, 4);
  EXPECT_EQ(receiver.frames[0].payload, (Bytes{10, 0, 0, 7}));
  EXPECT_EQ(receiver.arrived, 1);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ManagerSocketTest, RefusedFramesShowTheirTextAndReachNoHandler) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);

  Bytes oversize(1308, 0);
  oversize[1] = airmast::MSG_GET_CONFIG_RSP;
  oversize[2] = 0x05;
  oversize[3] = 0x15;  // 1301
  Bytes bad = frame(airmast::MSG_LOGIN_RSP, {0, 0, 0, 0});
  bad[5] ^= 0x01;
  const std::uint16_t rx = static_cast<std::uint16_t>((bad[4] << 8) | bad[5]);
  const std::uint16_t ck = airmast::check_frame(bad).computed_checksum;
  char checksum_text[80];
  std::snprintf(checksum_text, sizeof checksum_text, "Invalid Message CHKSUM rx = %x, ck = %x", rx, ck);

  struct Case {
    Bytes datagram;
    std::string text;
    MessageIcon icon;
  };
  const Case cases[] = {
      {oversize, "Invalid Message Length (msglen = 1301)", MessageIcon::kNone},
      {bad, checksum_text, MessageIcon::kNone},
      {frame(99, {}), "Received unknown message (id = 99) from Access Point)", MessageIcon::kStop},
  };
  for (const auto& c : cases) {
    boxes.clear();
    socket.deliver(c.datagram);
    ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
    EXPECT_EQ(boxes.shown()[0].text, c.text);
    EXPECT_EQ(boxes.shown()[0].icon, c.icon);
  }
  EXPECT_TRUE(receiver.frames.empty());
  EXPECT_EQ(receiver.arrived, 3);  // each still counts as a sign of life
  EXPECT_TRUE(manager.is_open());
}

TEST_F(ManagerSocketTest, ChecksumTextIsLowerCaseHexWithoutLeadingZeros) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  // A frame whose correct checksum is 0x0000 (its words sum to FFFF),
  // received with 0x000a: the texts must read "a" and the computed value.
  Bytes datagram{0x00, 0x02, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x01, 0xFF, 0xF8, 0x00, 0x00};
  ASSERT_EQ(airmast::check_frame(datagram).fault, airmast::FrameFault::kBadChecksum);
  socket.deliver(datagram);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Invalid Message CHKSUM rx = a, ck = fff5");
}

TEST_F(ManagerSocketTest, ShortDatagramsAndReceiveFailuresAreDroppedQuietly) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  Bytes truncated = frame(airmast::MSG_GET_CONFIG_RSP, Bytes(100, 3));
  truncated.resize(60);
  socket.deliver(truncated);
  socket.deliver(Bytes{0x00, 0x02, 0x00});
  socket.readable();  // readable, but the receive fails
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(receiver.frames.empty());
  EXPECT_EQ(receiver.arrived, 1);  // only the truncated one had a header
}

TEST_F(ManagerSocketTest, ADatagramLongerThanTheBufferIsCutAndItsFrameStillHandled) {
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  Bytes big = frame(airmast::MSG_STATION_LIST_RSP, Bytes(1300, 9));
  big.resize(1500, 0xEE);
  socket.deliver(big);
  ASSERT_EQ(receiver.frames.size(), 1u);
  EXPECT_EQ(receiver.frames[0].payload.size(), 1300u);
}

// Who may answer: the device asked, or while searching anyone on the searched
// /24; search and local configuration replies also from a device of another
// network plugged into ours.
TEST_F(ManagerSocketTest, OnlyTheDeviceAskedMayAnswer) {
  const platform::Endpoint target{0x0A000032, 8651}, neighbour{0x0A000033, 8651}, stranger{0xC0A80105, 8651};
  const struct {
    const char* name;
    bool search;
    platform::Endpoint from;
    std::uint16_t type;
    bool accepted;
  } cases[] = {
      {"the target", false, target, airmast::MSG_LOGIN_RSP, true},
      {"another address of its /24", false, neighbour, airmast::MSG_LOGIN_RSP, false},
      {"another network", false, stranger, airmast::MSG_LOGIN_RSP, false},
      {"a search reply from another network to a connect", false, stranger, airmast::MSG_SEARCH_RSP, false},
      {"searched /24", true, neighbour, airmast::MSG_SEARCH_RSP, true},
      {"searched /24, another reply", true, neighbour, airmast::MSG_LOGIN_RSP, true},
      {"search reply from another network", true, stranger, airmast::MSG_SEARCH_RSP, true},
      {"local configuration reply from another network", true, stranger, airmast::MSG_LOCAL_CONFIG_RSP, true},
      {"another reply from another network", true, stranger, airmast::MSG_LOGIN_RSP, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver = RecordingReceiver{};
    manager.set_target(c.search ? "10.0.0.255" : "10.0.0.50");
    ASSERT_GT(c.search ? manager.open_and_send_search() : manager.open_and_send_connect(), 0);
    socket.deliver(frame(c.type, {0, 0, 0, 0}), c.from);
    EXPECT_EQ(receiver.frames.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(receiver.arrived, c.accepted ? 1 : 0) << "a stranger's datagram is not a sign of life";
  }
  EXPECT_TRUE(boxes.shown().empty());
}

// A handler that waits (and so takes the next datagram in the middle of its
// own) still sees its own payload afterwards.
class WaitingReceiver final : public airmast::FrameReceiver {
 public:
  explicit WaitingReceiver(ScriptedSocket& socket) : socket_(socket) {}
  void frame_arrived() override {}
  void frame_received(const airmast::DecodedFrame& frame) override {
    if (depth_++ == 0 && !socket_.inbox.empty()) socket_.readable();
    payloads.emplace_back(frame.payload.begin(), frame.payload.end());
    --depth_;
  }
  std::vector<Bytes> payloads;

 private:
  ScriptedSocket& socket_;
  int depth_ = 0;
};

TEST_F(ManagerSocketTest, ANestedWaitDoesNotChangeThePayloadItInterrupted) {
  WaitingReceiver waiting(socket);
  manager.set_owner(&waiting);
  manager.set_target("10.0.0.50");
  ASSERT_GT(manager.open_and_send_connect(), 0);
  // The first is handled outside, the second inside its wait.
  socket.arrive(frame(airmast::MSG_STATION_LIST_RSP, Bytes(8, 0xAA)));
  socket.deliver(frame(airmast::MSG_KEEPALIVE_RSP, Bytes(12, 0xBB)));
  ASSERT_EQ(waiting.payloads.size(), 2u);
  EXPECT_EQ(waiting.payloads[0], Bytes(12, 0xBB)) << "the nested one finishes first";
  EXPECT_EQ(waiting.payloads[1], Bytes(8, 0xAA));
}

}  // namespace
