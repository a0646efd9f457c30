#include "platform/net/tap_device.h"
#include "platform/testing/net_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::MacAddress;
using platform::TapDevice;

constexpr MacAddress kOwn = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
constexpr MacAddress kPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};

// Every test runs in a network namespace of its own, so that what it does to
// interfaces and addresses touches nothing of the machine's.
class TapDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::tap_available(&why)) GTEST_SKIP() << why;
    if (!koral_testing::isolate_network()) GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);
  }

  static unsigned short flags(const std::string& name) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    ::ioctl(s, SIOCGIFFLAGS, &request);
    ::close(s);
    return static_cast<unsigned short>(request.ifr_flags);
  }

  // The next frame of `type` the stack sends on the interface; the stack
  // answers within milliseconds, the limit is for a broken one.
  static std::vector<std::uint8_t> next_frame(TapDevice& tap, std::uint16_t type) {
    for (int turns = 0; turns < 50; ++turns) {
      pollfd p{tap.fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      while (auto frame = tap.read_frame()) {
        if (frame->size() >= 14 && ((*frame)[12] << 8 | (*frame)[13]) == type) {
          return std::vector<std::uint8_t>(frame->begin(), frame->end());
        }
      }
    }
    return {};
  }
};

TEST_F(TapDeviceTest, FramesGoBothWaysBetweenTheStackAndTheDescriptor) {
  TapDevice tap("ktest0");
  tap.set_hardware_address(kOwn);
  tap.set_up(true);
  tap.set_carrier(true);
  ASSERT_TRUE(koral_testing::give_ipv4(tap.name(), "10.9.0.1"));

  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  ::inet_pton(AF_INET, "10.9.0.2", &to.sin_addr);
  ASSERT_EQ(::sendto(udp, "hi", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2) << std::strerror(errno);

  // The stack asks who has 10.9.0.2, from the address we gave the interface.
  const auto arp = next_frame(tap, 0x0806);
  ASSERT_EQ(arp.size() >= 42, true);
  EXPECT_TRUE(std::equal(kOwn.begin(), kOwn.end(), arp.begin() + 6));
  EXPECT_EQ(arp[21], 1);  // request

  // Our answer is received by the stack, which then sends the datagram there.
  std::vector<std::uint8_t> reply(arp.begin(), arp.begin() + 42);
  std::copy(kOwn.begin(), kOwn.end(), reply.begin());
  std::copy(kPeer.begin(), kPeer.end(), reply.begin() + 6);
  reply[21] = 2;
  std::copy(kPeer.begin(), kPeer.end(), reply.begin() + 22);
  std::copy(arp.begin() + 38, arp.begin() + 42, reply.begin() + 28);  // sender IP: the one asked for
  std::copy(kOwn.begin(), kOwn.end(), reply.begin() + 32);
  std::copy(arp.begin() + 28, arp.begin() + 32, reply.begin() + 38);
  ASSERT_TRUE(tap.write_frame(reply));

  const auto ip = next_frame(tap, 0x0800);
  ASSERT_FALSE(ip.empty());
  EXPECT_TRUE(std::equal(kPeer.begin(), kPeer.end(), ip.begin()));
  EXPECT_EQ(ip[14 + 9], 17);  // UDP
  ::close(udp);
}

TEST_F(TapDeviceTest, CarrierAndReceiveWishesAreTheInterfaces) {
  TapDevice tap("ktest1");
  tap.set_up(true);
  tap.set_carrier(false);
  EXPECT_EQ(koral_testing::carrier_of(tap.name()), "0");
  tap.set_carrier(true);
  EXPECT_EQ(koral_testing::carrier_of(tap.name()), "1");

  const auto before = tap.receive_wishes();
  EXPECT_FALSE(before.promiscuous);
  EXPECT_FALSE(before.all_multicast);

  // Joining a group puts its Ethernet address on the interface's list.
  ASSERT_TRUE(koral_testing::give_ipv4(tap.name(), "10.9.1.1"));
  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  ip_mreqn join{};
  ::inet_pton(AF_INET, "239.1.2.3", &join.imr_multiaddr);
  ::inet_pton(AF_INET, "10.9.1.1", &join.imr_address);
  ASSERT_EQ(::setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0) << std::strerror(errno);
  const MacAddress group = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
  const auto joined = tap.receive_wishes();
  EXPECT_NE(std::find(joined.multicast.begin(), joined.multicast.end(), group), joined.multicast.end());

  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, tap.name().c_str(), IFNAMSIZ - 1);
  request.ifr_flags = static_cast<short>(flags(tap.name()) | IFF_PROMISC | IFF_ALLMULTI);
  ASSERT_EQ(::ioctl(s, SIOCSIFFLAGS, &request), 0);
  const auto promiscuous = tap.receive_wishes();
  EXPECT_TRUE(promiscuous.promiscuous);
  EXPECT_TRUE(promiscuous.all_multicast);
  ::close(s);
  ::close(udp);
}

// A lab moves each interface into a namespace of its own after it is made;
// what is done by the interface's name must follow it there.
TEST_F(TapDeviceTest, AnInterfaceMovedToAnotherNamespaceIsStillReached) {
  if (std::system("ip -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ip command";
  TapDevice tap("ktest2");
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char c = 0;
    const bool ok = ::unshare(CLONE_NEWNET) == 0;
    [[maybe_unused]] auto w = ::write(ready[1], &c, 1);
    [[maybe_unused]] auto r = ::read(done[0], &c, 1);
    ::_exit(ok ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string move = "ip link set ktest2 netns " + std::to_string(child);
  EXPECT_EQ(std::system(move.c_str()), 0);
  EXPECT_EQ(flags(tap.name()), 0) << "gone from this namespace";
  EXPECT_NO_THROW(tap.set_up(true));
  EXPECT_NO_THROW(tap.set_hardware_address(kOwn));
  EXPECT_NO_THROW(tap.receive_wishes());
  [[maybe_unused]] auto w = ::write(done[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST(TapDeviceNames, ANameTheKernelCannotTakeIsRefusedBeforeAnythingIsOpened) {
  EXPECT_THROW(TapDevice(""), platform::TapError);
  EXPECT_THROW(TapDevice("a-name-far-too-long"), platform::TapError);
}

}  // namespace
