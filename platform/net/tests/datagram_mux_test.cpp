// Many conversations over one socket: each channel hears its own peer only.

#include "platform/net/datagram_mux.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"

namespace {

// A socket whose arrivals the test hands in; what is sent is recorded.
class ScriptedSocket final : public platform::DatagramSocket {
 public:
  bool open(bool broadcast, std::function<void()> on_readable) override {
    ++opens;
    open_ = true;
    broadcast_ = broadcast;
    readable_ = std::move(on_readable);
    return true;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  long send_to(const std::string& host, std::uint16_t, std::span<const std::uint8_t> bytes) override {
    sent.push_back(host);
    return static_cast<long>(bytes.size());
  }
  long receive(std::span<std::uint8_t> buffer, platform::Endpoint* from) override {
    if (arrivals_.empty()) return -1;
    auto [bytes, sender] = arrivals_.front();
    arrivals_.pop_front();
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    *from = sender;
    return static_cast<long>(bytes.size());
  }
  void arrive(const std::string& from, std::uint8_t byte) {
    platform::Endpoint sender;
    platform::parse_ipv4(from, sender.address);
    sender.port = 8651;
    arrivals_.push_back({{byte}, sender});
    readable_();
  }

  int opens = 0;
  bool broadcast_ = false;
  std::vector<std::string> sent;

 private:
  bool open_ = false;
  std::function<void()> readable_;
  std::deque<std::pair<std::vector<std::uint8_t>, platform::Endpoint>> arrivals_;
};

// A channel and what it received, as "sender:byte".
struct Listener {
  explicit Listener(platform::DatagramMux& mux) : socket(mux.channel()) {}
  void open(bool broadcast = false) {
    ASSERT_TRUE(socket->open(broadcast, [this] {
      std::uint8_t byte = 0;
      platform::Endpoint from;
      while (socket->receive(std::span(&byte, 1), &from) == 1) {
        got.push_back(platform::format_ipv4(from.address) + ":" + std::to_string(byte));
      }
    }));
  }
  void send(const std::string& host) {
    const std::uint8_t byte = 0;
    ASSERT_EQ(socket->send_to(host, 8651, std::span(&byte, 1)), 1);
  }
  std::unique_ptr<platform::DatagramSocket> socket;
  std::vector<std::string> got;
};

TEST(DatagramMux, EachChannelHearsOnlyThePeerItLastSentTo) {
  ScriptedSocket shared;
  platform::DatagramMux mux(shared);
  Listener a(mux), b(mux);
  a.open();
  b.open();
  a.send("10.0.0.2");
  b.send("10.0.0.3");
  EXPECT_EQ(shared.opens, 1);  // one socket for both
  EXPECT_EQ(shared.sent, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));

  shared.arrive("10.0.0.3", 1);
  shared.arrive("10.0.0.2", 2);
  shared.arrive("10.0.0.9", 3);  // nobody's peer: dropped
  shared.arrive("10.0.0.3", 4);
  EXPECT_EQ(a.got, (std::vector<std::string>{"10.0.0.2:2"}));
  EXPECT_EQ(b.got, (std::vector<std::string>{"10.0.0.3:1", "10.0.0.3:4"}));

  // A channel that sends elsewhere hears its new peer only.
  a.send("10.0.0.9");
  shared.arrive("10.0.0.2", 5);
  shared.arrive("10.0.0.9", 6);
  EXPECT_EQ(a.got, (std::vector<std::string>{"10.0.0.2:2", "10.0.0.9:6"}));
}

TEST(DatagramMux, ABroadcastChannelTakesWhatNoPeerChannelClaims) {
  ScriptedSocket shared;
  platform::DatagramMux mux(shared);
  Listener search(mux), session(mux);
  search.open(true);
  session.open();
  search.send("10.0.0.255");
  session.send("10.0.0.2");
  shared.arrive("10.0.0.2", 1);
  shared.arrive("10.0.0.7", 2);
  shared.arrive("172.16.0.4", 3);
  EXPECT_EQ(session.got, (std::vector<std::string>{"10.0.0.2:1"}));
  EXPECT_EQ(search.got, (std::vector<std::string>{"10.0.0.7:2", "172.16.0.4:3"}));
  EXPECT_TRUE(shared.broadcast_);
}

TEST(DatagramMux, AClosedOrDestroyedChannelHearsNothingMore) {
  ScriptedSocket shared;
  platform::DatagramMux mux(shared);
  Listener a(mux);
  auto b = std::make_unique<Listener>(mux);
  a.open();
  b->open();
  a.send("10.0.0.2");
  b->send("10.0.0.3");
  a.socket->close();
  b.reset();
  EXPECT_EQ(mux.open_channels(), 0u);
  shared.arrive("10.0.0.2", 1);
  shared.arrive("10.0.0.3", 2);
  EXPECT_TRUE(a.got.empty());
  // Opened again it needs a peer again before it hears anyone.
  a.open();
  shared.arrive("10.0.0.2", 3);
  a.send("10.0.0.2");
  shared.arrive("10.0.0.2", 4);
  EXPECT_EQ(a.got, (std::vector<std::string>{"10.0.0.2:4"}));
  EXPECT_EQ(a.socket->send_to("not an address", 8651, {}), -1);
}

// The answers of hundreds of devices reach the shared socket at once, before
// the loop has read any of them: every one of them waits there for it.
TEST(DatagramMux, AnswersOfHundredsOfDevicesAtOnceAllWaitForTheLoop) {
  constexpr int kAnswers = 300;
  constexpr std::size_t kSize = 1024;
  // The room a socket may ask for is the system's to cap.
  long most = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> most;
  if (most < 2 * 1024 * 1024) GTEST_SKIP() << "this system gives a socket at most " << most << " bytes to wait in";
  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  platform::UdpSocket shared(loop), device(loop);
  platform::DatagramMux mux(shared);
  const auto channel = mux.channel();
  int got = 0;
  ASSERT_TRUE(channel->open(false, [&] {
    std::vector<std::uint8_t> buffer(2048);
    platform::Endpoint from;
    while (channel->receive(buffer, &from) >= 0) ++got;
  }));
  std::uint32_t address = 0;
  ASSERT_TRUE(platform::parse_ipv4(net.host(2), address));
  ASSERT_TRUE(device.open_bound({address, 8651, false, true}, nullptr));
  const std::uint8_t hello = 0;
  ASSERT_EQ(channel->send_to(net.host(2), 8651, std::span(&hello, 1)), 1);
  platform::Endpoint manager;
  std::array<std::uint8_t, 4> first{};
  long heard = -1;
  ASSERT_TRUE(loop.run_until(
      [&] {
        if (heard < 0) heard = device.receive(first, &manager);
        return heard >= 0;
      },
      std::chrono::seconds(2)));

  const std::vector<std::uint8_t> answer(kSize, 0x5A);
  for (int i = 0; i < kAnswers; ++i) ASSERT_EQ(device.send_to(manager, answer), static_cast<long>(kSize));
  loop.run_until([&] { return got == kAnswers; }, std::chrono::seconds(2));
  EXPECT_EQ(got, kAnswers);
}

}  // namespace
