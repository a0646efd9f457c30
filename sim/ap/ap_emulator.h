#pragma once
// Many emulated devices in one process, each answering on its own loopback
// address at port 8651.
//
// The kernel delivers a datagram sent to 127.x.y.255 like any unicast, to
// whoever is bound there, never to the devices of that /24. So the emulator
// binds one listener on the .255 address of every segment that has devices,
// and each device of that segment answers a broadcast from its own socket,
// as it would on a real network.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/net/udp_socket.h"
#include "sim/ap/ap_device.h"

namespace sim {

class ApEmulator {
 public:
  explicit ApEmulator(platform::Loop& loop) : loop_(loop) {}
  ~ApEmulator();
  ApEmulator(const ApEmulator&) = delete;
  ApEmulator& operator=(const ApEmulator&) = delete;

  // Binds the device's address (and its segment's broadcast listener when it
  // is the first there). Nothing when an address cannot be bound; `error`
  // then says why.
  ApDevice* add_device(const DeviceSetup& setup, std::string* error = nullptr);

  // The device now at `address` (dotted text), or nothing.
  ApDevice* device(const std::string& address);
  std::size_t size() const { return nodes_.size(); }
  ApDevice& at(std::size_t index) { return nodes_[index]->device; }

  // Called with a line for every datagram a device takes in or sends.
  void set_trace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 private:
  struct Node {
    explicit Node(platform::Loop& loop, const DeviceSetup& setup) : device(setup), socket(loop) {}
    ApDevice device;
    platform::UdpSocket socket;
    std::uint32_t bound = 0;
  };

  std::uint32_t listener_for(const airmast::Ipv4Bytes& segment, std::string* error);
  void on_device_readable(Node& node);
  void on_segment_readable(std::uint32_t segment);
  void deliver(Node& node, std::span<const std::uint8_t> datagram, const platform::Endpoint& from);
  void send(Node& node, OutgoingDatagram datagram);
  bool rebind(Node& node);

  platform::Loop& loop_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::map<std::uint32_t, std::unique_ptr<platform::UdpSocket>> listeners_;
  std::set<platform::TimerId> timers_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace sim
