// The service with its adapters behind TAP interfaces: the kernel's own
// packets go through the driver, the controller and the air to the access
// point's wired host and back. Runs as root in network and mount namespaces
// of its own (skipped otherwise).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <linux/if.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apps/koralhost/driver_service.h"
#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/requests/oids.h"
#include "platform/net/tap_device.h"
#include "platform/testing/net_namespace.h"
#include "sim/air/ip_host.h"
#include "platform/testing/scratch_dir.h"

namespace koralhost {
namespace {

using platform::WindowsFamily;

class TapFixture : public ::testing::Test {
 protected:
  // The service with `options`' adapters behind interfaces ktap0, ktap1, ...
  void start(ServiceOptions options) {
    std::string why;
    if (!platform::tap_available(&why)) GTEST_SKIP() << why;
    if (!koral_testing::isolate_network()) GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);
    registry_.emplace(dir_ / "registry.db");
    options.tap_prefix = "ktap";
    service_.emplace(loop_, *registry_, WindowsFamily::Win2000Xp, options, log_);
    ASSERT_TRUE(service_->start()) << log_.str();
    name_ = service_->names().at(0);
  }

  const TapBridge& bridge(std::size_t adapter = 0) { return *service_->tap(service_->names().at(adapter)); }

  // Up to ten seconds of the virtual clock, a millisecond at a time, with a
  // USB adapter's bus thread kept up with it; and at least three seconds of
  // real time, for the kernel, which answers on its own time (a loaded
  // machine may run its side later than the virtual clock expects).
  bool wait_for(const std::function<bool()>& done) {
    const auto real_limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int ms = 0; ms < 10000 || std::chrono::steady_clock::now() < real_limit; ++ms) {
      if (done()) return true;
      service_->settle();
      loop_.run_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // One echo request from the kernel's stack to `ip`; true when the reply
  // came back through the interface.
  bool ping(const char* ip, std::uint16_t sequence, std::size_t payload = 8) {
    const int s = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (s < 0) return false;
    std::vector<std::uint8_t> request(8 + payload, 't');
    const std::uint8_t head[8] = {ICMP_ECHO, 0, 0, 0, 0x4b, 0x31, static_cast<std::uint8_t>(sequence >> 8),
                                  static_cast<std::uint8_t>(sequence)};
    std::copy(std::begin(head), std::end(head), request.begin());
    const std::uint16_t sum = sim::internet_checksum(request);
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &to.sin_addr);
    bool replied = false;
    const auto watch = loop_.watch_fd(s, platform::kReadable, [&](unsigned) {
      std::uint8_t packet[2048];
      ssize_t n;
      while ((n = ::recv(s, packet, sizeof packet, 0)) > 0) {
        const std::size_t header = static_cast<std::size_t>(packet[0] & 15) * 4;
        if (static_cast<std::size_t>(n) >= header + 8 && packet[header] == ICMP_ECHOREPLY &&
            packet[header + 6] == request[6] && packet[header + 7] == request[7]) {
          replied = true;
        }
      }
    });
    const bool sent =
        ::sendto(s, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
    if (sent) wait_for([&] { return replied; });
    loop_.unwatch(watch);
    ::close(s);
    return replied;
  }

  koral_testing::ScratchDir dir_;
  // The kernel answers within the system call that hands it a frame, so the
  // air's timing may run on the virtual clock (see wait_for).
  platform::VirtualLoop loop_;
  std::ostringstream log_;
  std::optional<platform::Registry> registry_;
  std::optional<DriverService> service_;
  std::string name_;
};

class TapServiceTest : public TapFixture, public ::testing::WithParamInterface<sim::AdapterBus> {
 protected:
  void SetUp() override {
    ServiceOptions options;
    options.keywords = {{"SSID", "lab"}};
    options.buses = {GetParam()};
    start(options);
  }
};

TEST_P(TapServiceTest, TheKernelsPingGoesThroughTheDriverAndTheAirAndBack) {
  const std::string interface = bridge().tap().name();
  EXPECT_EQ(interface, "ktap0");
  ASSERT_TRUE(wait_for([&] { return bridge().carrier(); })) << log_.str();
  EXPECT_EQ(koral_testing::carrier_of(interface), "1");

  ASSERT_TRUE(koral_testing::give_ipv4(interface, "192.0.2.10"));
  ASSERT_TRUE(ping("192.0.2.1", 1)) << log_.str();
  EXPECT_TRUE(ping("192.0.2.1", 2));
  EXPECT_GT(bridge().counts().sent, 0u);
  EXPECT_GT(bridge().counts().received, 0u);
  EXPECT_EQ(bridge().counts().failed, 0u);

  // The interface's own hardware address is the adapter's.
  std::vector<std::uint8_t> address(6);
  service_->host().query_information(*service_->adapter_id(name_), OID_802_3_CURRENT_ADDRESS, address.data(), 6);
  std::ifstream sys("/sys/class/net/" + interface + "/address");
  std::string text;
  std::getline(sys, text);
  char expected[18];
  std::snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2],
                address[3], address[4], address[5]);
  EXPECT_EQ(text, expected);
}

TEST_P(TapServiceTest, TheCarrierFollowsTheLinkAndDropsWhenTheAdapterStops) {
  const std::string interface = bridge().tap().name();
  ASSERT_TRUE(wait_for([&] { return bridge().carrier(); })) << log_.str();
  service_->set_access_points_in_range(false);
  ASSERT_TRUE(wait_for([&] { return !bridge().carrier(); })) << log_.str();
  EXPECT_EQ(koral_testing::carrier_of(interface), "0");
  service_->set_access_points_in_range(true);
  ASSERT_TRUE(wait_for([&] { return bridge().carrier(); })) << log_.str();

  EXPECT_TRUE(service_->stop());
  EXPECT_EQ(koral_testing::carrier_of(interface), "0");
  EXPECT_FALSE(bridge().adapter().has_value());
}

TEST_P(TapServiceTest, WhatTheStackWantsReceivedReachesTheDriver) {
  ASSERT_TRUE(wait_for([&] { return bridge().counts().filter_changes > 0; }));
  const auto id = *service_->adapter_id(name_);
  // The stack joins groups of its own as the interface comes up (IPv6's
  // all-nodes group at least); the driver holds what the interface lists.
  const auto wishes = bridge().tap().receive_wishes();
  ASSERT_FALSE(wishes.multicast.empty());
  std::vector<std::uint8_t> list(6 * 32);
  ASSERT_TRUE(wait_for([&] {
    const auto r = service_->host().query_information(id, OID_802_3_MULTICAST_LIST, list.data(),
                                                      static_cast<unsigned>(list.size()));
    return r.status == NDIS_STATUS_SUCCESS && r.done == 6 * wishes.multicast.size();
  }));
  EXPECT_TRUE(std::equal(wishes.multicast[0].begin(), wishes.multicast[0].end(), list.begin()));

  // Promiscuous on the interface: the packet filter follows at the next look.
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, bridge().tap().name().c_str(), IFNAMSIZ - 1);
  ::ioctl(s, SIOCGIFFLAGS, &request);
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_PROMISC);
  ASSERT_EQ(::ioctl(s, SIOCSIFFLAGS, &request), 0);
  ::close(s);
  std::uint32_t filter = 0;
  EXPECT_TRUE(wait_for([&] {
    service_->host().query_information(id, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
    return (filter & 0x20) != 0;
  })) << std::hex << filter;
}

// Frames the stack sends that no card can carry (above the card's MTU) and
// a flood of broadcasts: refused or counted, the driver
// holds no more than the bridge lets it, and traffic goes on afterwards.
TEST_P(TapServiceTest, WhatNoCardCanCarryAndAFloodAreSurvived) {
  const std::string interface = bridge().tap().name();
  ASSERT_TRUE(wait_for([&] { return bridge().carrier(); })) << log_.str();
  ASSERT_TRUE(koral_testing::give_ipv4(interface, "192.0.2.10"));
  // A small ping first (the address resolved), then one of MTU size: 1500
  // bytes of IP, a 1514-byte frame.
  ASSERT_TRUE(ping("192.0.2.1", 1)) << log_.str();
  ASSERT_TRUE(ping("192.0.2.1", 2, 1500 - 28)) << log_.str();

  // The interface may send more than any card takes.
  const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
  request.ifr_mtu = 4000;
  ASSERT_EQ(::ioctl(control, SIOCSIFMTU, &request), 0) << std::strerror(errno);
  ASSERT_EQ(::ioctl(control, SIOCGIFINDEX, &request), 0);
  const int index = request.ifr_ifindex;
  ::close(control);

  const int raw = ::socket(AF_PACKET, SOCK_RAW, 0);
  ASSERT_GE(raw, 0) << std::strerror(errno);
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_ifindex = index;
  to.sll_halen = 6;
  const auto send_frame = [&](std::size_t size, std::uint8_t fill) {
    std::vector<std::uint8_t> frame(size, fill);
    std::fill_n(frame.begin(), 6, 0xFF);
    frame[12] = 0x08;
    frame[13] = 0x00;
    return ::sendto(raw, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  const auto* context =
      static_cast<const core::AdapterContext*>(service_->host(name_).adapter_context(*service_->adapter_id(name_)));
  const auto unfit_before = context->transmit.unfit_packets;
  EXPECT_EQ(send_frame(1514 + 1, 0x55), 1515) << std::strerror(errno);
  EXPECT_EQ(send_frame(3000, 0x55), 3000) << std::strerror(errno);
  // One byte above the Ethernet MTU still fits a card's buffer and goes;
  // 3000 bytes do not: the driver counts the frame as unfit and completes
  // it. Neither is left with the driver.
  ASSERT_TRUE(wait_for([&] {
    return context->transmit.unfit_packets == unfit_before + 1 && bridge().counts().sent == bridge().counts().completed;
  })) << context->transmit.unfit_packets - unfit_before << " counted unfit";

  // Runts: a bare Ethernet header (the least the kernel lets through) and
  // one byte more. Each is taken and given back; none is left with the driver.
  const auto sent_before = bridge().counts().sent;
  EXPECT_EQ(send_frame(14, 0x66), 14) << std::strerror(errno);
  EXPECT_EQ(send_frame(15, 0x66), 15) << std::strerror(errno);
  ASSERT_TRUE(wait_for([&] {
    return bridge().counts().sent >= sent_before + 2 && bridge().counts().sent == bridge().counts().completed;
  }));

  // A flood: the kernel queues and drops what the bridge does not read while
  // the driver holds its share.
  std::size_t peak = 0;
  for (int i = 0; i < 5000; ++i) {
    if (send_frame(600, static_cast<std::uint8_t>(i)) < 0) break;
    if (i % 50 == 0) {
      service_->settle();
      loop_.run_for(std::chrono::microseconds(200));
      peak = std::max<std::size_t>(peak, bridge().counts().sent - bridge().counts().completed);
    }
  }
  ::close(raw);
  EXPECT_LE(peak, TapBridge::kMaxInFlight);
  ASSERT_TRUE(wait_for([&] { return bridge().counts().sent == bridge().counts().completed; }));
  EXPECT_TRUE(ping("192.0.2.1", 3, 1500 - 28)) << "traffic goes on after the flood";
}

// A PC Card and a USB adapter with WEP on one air: halting one takes its
// interface's carrier, and the other's traffic goes on.
using TwoTapAdapters = TapFixture;
TEST_F(TwoTapAdapters, AnAdapterHaltedLosesItsCarrierAndTheOtherKeepsItsTraffic) {
  ServiceOptions options;
  options.cards = 2;
  options.buses = {sim::AdapterBus::PcCard, sim::AdapterBus::Usb};
  options.keywords = {{"SSID", "lab"}, {"WepReq", "1"}, {"DefaultKeys", "0102030405"}};
  start(options);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string card = bridge(0).tap().name();
  const std::string usb = bridge(1).tap().name();
  ASSERT_TRUE(wait_for([&] { return bridge(0).carrier() && bridge(1).carrier(); })) << log_.str();
  ASSERT_TRUE(koral_testing::give_ipv4(usb, "192.0.2.11"));
  ASSERT_TRUE(ping("192.0.2.1", 1)) << log_.str();

  EXPECT_TRUE(service_->halt(service_->names().at(0))) << log_.str();
  EXPECT_EQ(koral_testing::carrier_of(card), "0");
  EXPECT_FALSE(bridge(0).adapter().has_value());
  EXPECT_EQ(koral_testing::carrier_of(usb), "1");
  for (std::uint16_t sequence = 2; sequence < 5; ++sequence) {
    EXPECT_TRUE(ping("192.0.2.1", sequence, 1500 - 28)) << "ping " << sequence << " after the halt";
  }
  EXPECT_EQ(bridge(1).counts().failed, 0u);
  // With WEP on, the access point takes only sealed frames: every one of
  // them opened with the key.
  EXPECT_EQ(service_->air().counters().refused_unencrypted, 0u);
  EXPECT_EQ(service_->air().counters().wep_failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Buses, TapServiceTest, ::testing::Values(sim::AdapterBus::PcCard, sim::AdapterBus::Usb),
                         [](const auto& info) { return info.param == sim::AdapterBus::Usb ? "Usb" : "PcCard"; });

}  // namespace
}  // namespace koralhost
