// The device emulator behind apsim answering one unicast request over real
// loopback UDP, with 1, 250 and 1000 devices held: only one device is
// addressed, so the cost per request should not grow with the fleet (within
// 1.5 times from 1 to 1000 devices).
//
// The devices sit on four loopback /24s claimed as the tests claim theirs
// (platform/testing), so a run never meets another run's devices.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "airmast/wire/address_text.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/message_header.h"
#include "platform/bytes/byte_order.h"
#include "platform/loop/loop.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "sim/ap/ap_emulator.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDevicesPerSegment = 250;
constexpr int kSegments = 4;

// The four /24s, held for the whole run.
const std::array<std::unique_ptr<koral_testing::LoopbackNet>, kSegments>& segments() {
  static const auto nets = [] {
    std::array<std::unique_ptr<koral_testing::LoopbackNet>, kSegments> n;
    for (auto& net : n) net = std::make_unique<koral_testing::LoopbackNet>();
    return n;
  }();
  return nets;
}

airmast::Ipv4Bytes address_in(const koral_testing::LoopbackNet& net, int host) {
  airmast::Ipv4Bytes a{};
  if (!airmast::ip_text_to_bytes(net.host(host), a)) throw std::runtime_error("bad address " + net.host(host));
  return a;
}

airmast::Ipv4Bytes device_address(int index) {
  return address_in(*segments()[static_cast<std::size_t>(index / kDevicesPerSegment)], 2 + index % kDevicesPerSegment);
}

std::uint32_t host_order(const airmast::Ipv4Bytes& a) {
  return platform::get_be32(a, 0);
}

// Args: devices held by the emulator.
void BM_ApsimUnicastRequest(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  platform::RealLoop loop;
  sim::ApEmulator emulator(loop);
  for (int i = 0; i < devices; ++i) {
    sim::DeviceSetup setup;
    setup.address = device_address(i);
    std::string error;
    if (!emulator.add_device(setup, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }

  platform::UdpSocket client(loop);
  std::array<std::uint8_t, airmast::kMaxFrameSize> reply{};
  std::uint64_t replies = 0;
  if (!client.open_bound({host_order(address_in(*segments()[0], 1)), 0, false, false}, [&] {
        platform::Endpoint from;
        while (client.receive(reply, &from) > 0) ++replies;
      })) {
    state.SkipWithError("cannot bind the client");
    return;
  }
  airmast::MessageHeader header{airmast::MSG_KEEPALIVE_REQ, 0, 0, 0};
  const auto request = airmast::encode_frame(header, {});
  const platform::Endpoint target{host_order(device_address(devices / 2)), airmast::kAccessPointPort};

  for (auto _ : state) {
    const auto before = replies;
    client.send_to(target, *request);
    if (!loop.run_until([&] { return replies != before; }, 2s)) {
      state.SkipWithError("no reply");
      return;
    }
  }
  state.counters["devices"] = devices;
}
BENCHMARK(BM_ApsimUnicastRequest)->ArgName("devices")->Arg(1)->Arg(250)->Arg(1000);

}  // namespace
