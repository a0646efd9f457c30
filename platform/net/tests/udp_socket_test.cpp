/*
 * Checks the dotted IPv4 text helpers and UdpSocket over real system sockets on loopback
 * addresses. Each socket test builds its own loop and sockets, so no descriptor or port carries
 * over between tests. The first two socket tests cover both ways of receiving: a readable callback
 * run by the loop, and polling a socket opened with no callback.
 */
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records a test failure on text that does not parse, but still returns. It then returns 0, so the
// test goes on.
std::uint32_t ip(const std::string& text) {
  std::uint32_t address = 0;
  EXPECT_TRUE(platform::parse_ipv4(text, address)) << text;
  return address;
}

TEST(Ipv4Text, ParsesAndFormatsDottedAddresses) {
  // Bytes are in host order, most significant first: 127 is 0x7F, 61 is 0x3D, then 1 and 2.
  EXPECT_EQ(ip("127.61.1.2"), 0x7F3D0102u);
  EXPECT_EQ(platform::format_ipv4(0xC0A80114u), "192.168.1.20");
  std::uint32_t out = 7;
  // Covers empty text, too few and too many parts, a part above 255, letters, and trailing text.
  for (const char* bad : {"", "1.2.3", "256.1.1.1", "1.2.3.4.5", "a.b.c.d", "1.2.3.4 trailing text"}) {
    EXPECT_FALSE(platform::parse_ipv4(bad, out)) << bad;
  }
  // A failed parse never writes its output, so the earlier 7 survives every rejected text.
  EXPECT_EQ(out, 7u);
}

// A datagram goes from a socket on any address to one bound on a loopback
// address, the readable notification runs on the loop, and the reply comes
// back to the sender's address and port.
TEST(UdpSocket, RoundTripOnLoopbackThroughLoopNotifications) {
  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  platform::UdpSocket server(loop);
  platform::UdpSocket client(loop);
  std::vector<std::uint8_t> got_by_client;

  // The fields are address, port, broadcast and reuse_address, in UdpBinding order.
  ASSERT_TRUE(server.open_bound({ip(net.host(2)), 8651, false, true}, [&] {
    std::array<std::uint8_t, 64> buffer{};
    platform::Endpoint from;
    const long n = server.receive(buffer, &from);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(buffer[0], 'a');
    // Echoes the first three bytes to the endpoint that receive reported as the sender.
    server.send_to(from, std::span<const std::uint8_t>(buffer.data(), 3));
  }));
  EXPECT_EQ(server.local(), (platform::Endpoint{ip(net.host(2)), 8651}));

  // open binds the any address and a free port, so the server sees a port the system chose.
  ASSERT_TRUE(client.open(false, [&] {
    std::array<std::uint8_t, 64> buffer{};
    platform::Endpoint from;
    const long n = client.receive(buffer, &from);
    ASSERT_GT(n, 0);
    EXPECT_EQ(from, (platform::Endpoint{ip(net.host(2)), 8651}));
    got_by_client.assign(buffer.begin(), buffer.begin() + n);
  }));
  const std::array<std::uint8_t, 3> message{'a', 'b', 'c'};
  EXPECT_EQ(client.send_to(net.host(2), 8651, message), 3);
  // run_until returns false when two seconds pass before the reply is stored.
  EXPECT_TRUE(loop.run_until([&] { return !got_by_client.empty(); }, 2s));
  EXPECT_EQ(got_by_client, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST(UdpSocket, ReceiveCutsALongerDatagramToTheBuffer) {
  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  platform::UdpSocket server(loop);
  platform::UdpSocket client(loop);
  // Port 0 makes the system choose a port, which local() reads back. With no callback there is no
  // loop watch, so the test polls below.
  ASSERT_TRUE(server.open_bound({ip(net.host(2)), 0, false, false}, nullptr));
  ASSERT_TRUE(client.open(false, nullptr));
  const std::vector<std::uint8_t> big(100, 0x5A);
  ASSERT_EQ(client.send_to(server.local(), big), 100);
  std::array<std::uint8_t, 10> small{};
  long n = -1;
  loop.run_until([&] {
    // The socket is non-blocking, so receive gives -1 until the datagram arrives. The guard stops
    // a second receive once one has succeeded.
    if (n < 0) n = server.receive(small, nullptr);
    return n >= 0;
  }, 2s);
  // The system copies only 10 of the 100 bytes and drops the rest of that datagram.
  EXPECT_EQ(n, 10);
}

TEST(UdpSocket, ClosedSocketAndBadHostFailToSend) {
  platform::RealLoop loop;
  platform::UdpSocket socket(loop);
  const std::array<std::uint8_t, 1> byte{1};
  // The socket was never opened, so the host resolves but the send still gives -1.
  EXPECT_LT(socket.send_to("127.0.0.1", 8651, byte), 0);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_LT(socket.receive(buffer, nullptr), 0);
  ASSERT_TRUE(socket.open(false, nullptr));
  // Empty text fails both the dotted parse and the name lookup, before any send.
  EXPECT_LT(socket.send_to("", 8651, byte), 0);
  socket.close();
  EXPECT_FALSE(socket.is_open());
}

TEST(UdpSocket, SecondBindingOfTheSameAddressAndPortFails) {
  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  platform::UdpSocket first(loop);
  platform::UdpSocket second(loop);
  ASSERT_TRUE(first.open_bound({ip(net.host(2)), 8651, false, false}, nullptr));
  // Neither binding asks for reuse_address, so the second bind of 8651 on that address fails.
  EXPECT_FALSE(second.open_bound({ip(net.host(2)), 8651, false, false}, nullptr));
  // A failed open_bound closes its descriptor and never stores it.
  EXPECT_FALSE(second.is_open());
}

}  // namespace
