#include "platform/testing/loopback_net.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/net/udp_socket.h"

namespace {

using koral_testing::LoopbackNet;

std::pair<int, int> octets(const LoopbackNet& net) {
  int a = 0, b = 0;
  EXPECT_EQ(std::sscanf(net.net().c_str(), "127.%d.%d", &a, &b), 2) << net.net();
  return {a, b};
}

TEST(LoopbackNet, AHeldNetIsNotHandedOutAgainUntilItIsReleased) {
  std::string name;
  {
    LoopbackNet first;
    name = first.net();
    EXPECT_EQ(first.host(2), name + ".2");
    EXPECT_EQ(first.prefix(), name + ".");
    LoopbackNet second(name);
    EXPECT_NE(second.net(), name);
  }
  LoopbackNet again(name);
  EXPECT_EQ(again.net(), name);
}

TEST(LoopbackNet, NetsClaimedTogetherAreAllDifferentAndOutsideLocalhost) {
  std::vector<std::unique_ptr<LoopbackNet>> held;
  std::set<std::string> names;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<LoopbackNet>(i % 2 == 0 && !held.empty() ? held.front()->net() : ""));
    names.insert(held.back()->net());
    EXPECT_NE(octets(*held.back()).first, 0) << held.back()->net();
  }
  EXPECT_EQ(names.size(), held.size());
}

// Something bound there that did not claim it (a device program started by
// hand, one left over from a killed run) keeps the net from being handed out.
TEST(LoopbackNet, ANetWithABoundUdpSocketIsPassedOver) {
  std::string name;
  int a = 0, b = 0;
  {
    LoopbackNet probe;
    name = probe.net();
    std::tie(a, b) = octets(probe);
  }
  platform::VirtualLoop loop;
  platform::UdpSocket squatter(loop);
  std::uint32_t address = 0;
  ASSERT_TRUE(platform::parse_ipv4(name + ".9", address));
  ASSERT_TRUE(squatter.open_bound({address, 0, false, false}, nullptr));
  EXPECT_TRUE(koral_testing::udp_bound_in(a, b));
  EXPECT_NE(LoopbackNet(name).net(), name);
  squatter.close();
  EXPECT_FALSE(koral_testing::udp_bound_in(a, b));
  EXPECT_EQ(LoopbackNet(name).net(), name);
}

}  // namespace
