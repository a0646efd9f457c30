/*
 * Places ApDevice instances on UDP sockets on the event loop: each device owns a socket bound to
 * its address on port 8651, and each /24 segment shares one listener on its broadcast address.
 * Datagrams from either socket go through deliver, which traces them, passes them to the device
 * with the loop's time, and sends the replies at once or from a timer. After every delivery the
 * device socket is rebound in case the device took a new address. Pending timers are tracked so
 * the destructor can cancel them.
 */
#include "sim/ap/ap_emulator.h"

#include <array>
#include <cstdio>

#include "airmast/wire/message_header.h"
#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

std::string describe(std::span<const std::uint8_t> datagram) {
  const auto header = airmast::MessageHeader::parse(datagram);
  if (!header) return std::to_string(datagram.size()) + " bytes without a header";
  const auto name = airmast::message_type_name(header->type);
  return (name.empty() ? "type " + std::to_string(header->type) : std::string(name)) + " (" +
         std::to_string(datagram.size()) + " bytes)";
}

std::string endpoint_text(const platform::Endpoint& e) {
  return platform::format_ipv4(e.address) + ":" + std::to_string(e.port);
}

std::uint32_t host_order(const airmast::Ipv4Bytes& a) {
  return platform::get_be32(a, 0);
}

}  // namespace

// Cancels every delayed send not yet made, so no timer fires with a pointer to a destroyed node.
ApEmulator::~ApEmulator() {
  for (platform::TimerId id : timers_) loop_.cancel(id);
}

// The device socket is bound first, then the segment listener. If the listener fails, the node,
// still unowned here, is destroyed with its socket.
ApDevice* ApEmulator::add_device(const DeviceSetup& setup, std::string* error) {
  auto node = std::make_unique<Node>(loop_, setup);
  Node& n = *node;
  if (!rebind(n)) {
    if (error != nullptr) {
      *error = "cannot bind " + airmast::ip_bytes_to_text(n.device.address()) + ":8651";
    }
    return nullptr;
  }
  if (listener_for(n.device.segment(), error) == 0) return nullptr;
  nodes_.push_back(std::move(node));
  return &n.device;
}

ApDevice* ApEmulator::device(const std::string& address) {
  for (auto& node : nodes_) {
    if (airmast::ip_bytes_to_text(node->device.address()) == address) return &node->device;
  }
  return nullptr;
}

std::uint32_t ApEmulator::listener_for(const airmast::Ipv4Bytes& segment, std::string* error) {
  const std::uint32_t broadcast = host_order(segment) | 0xFF;
  if (listeners_.count(broadcast) != 0) return broadcast;
  auto socket = std::make_unique<platform::UdpSocket>(loop_);
  if (!socket->open_bound({broadcast, airmast::kAccessPointPort, false, false},
                          [this, broadcast] { on_segment_readable(broadcast); })) {
    if (error != nullptr) *error = "cannot bind " + platform::format_ipv4(broadcast) + ":8651";
    return 0;
  }
  listeners_.emplace(broadcast, std::move(socket));
  return broadcast;
}

bool ApEmulator::rebind(Node& node) {
  const std::uint32_t address = host_order(node.device.address());
  // Binding is skipped while the socket is already open at the record's address, so most calls do
  // nothing.
  if (node.socket.is_open() && node.bound == address) return true;
  // The node is held by unique_ptr, so this pointer stays valid as nodes_ grows.
  Node* self = &node;
  const bool ok = node.socket.open_bound({address, airmast::kAccessPointPort, false, false},
                                         [this, self] { on_device_readable(*self); });
  node.bound = ok ? address : 0;
  return ok;
}

void ApEmulator::on_device_readable(Node& node) {
  std::array<std::uint8_t, airmast::kMaxFrameSize + 64> buffer{};
  platform::Endpoint from;
  const long n = node.socket.receive(buffer, &from);
  if (n < 0) return;
  deliver(node, std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), from);
}

void ApEmulator::on_segment_readable(std::uint32_t broadcast) {
  auto it = listeners_.find(broadcast);
  if (it == listeners_.end()) return;
  std::array<std::uint8_t, airmast::kMaxFrameSize + 64> buffer{};
  platform::Endpoint from;
  const long n = it->second->receive(buffer, &from);
  if (n < 0) return;
  const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
  for (auto& node : nodes_) {
    // A broadcast reaches every device plugged into that segment, whatever address it is
    // configured for.
    if ((host_order(node->device.segment()) | 0xFF) == broadcast) deliver(*node, datagram, from);
  }
}

void ApEmulator::deliver(Node& node, std::span<const std::uint8_t> datagram, const platform::Endpoint& from) {
  if (trace_) {
    trace_(airmast::ip_bytes_to_text(node.device.address()) + " <- " + describe(datagram) + " from " +
           endpoint_text(from));
  }
  for (auto& out : node.device.handle(datagram, from, loop_.now())) send(node, std::move(out));
  // A device that took new network settings answers at its new address once
  // it is back; it was silent meanwhile anyway.
  if (!rebind(node)) {
    std::fprintf(stderr, "apsim: cannot move a device to %s:8651\n",
                 airmast::ip_bytes_to_text(node.device.address()).c_str());
  }
}

void ApEmulator::send(Node& node, OutgoingDatagram datagram) {
  if (trace_) {
    std::string line = airmast::ip_bytes_to_text(node.device.address()) + " -> " + describe(datagram.bytes) +
                       " to " + endpoint_text(datagram.to);
    if (datagram.delay > platform::Duration::zero()) {
      line += " after " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(datagram.delay).count()) +
              " ms";
    }
    trace_(line);
  }
  if (datagram.delay <= platform::Duration::zero()) {
    node.socket.send_to(datagram.to, datagram.bytes);
    return;
  }
  auto id = std::make_shared<platform::TimerId>(0);
  Node* self = &node;
  *id = loop_.add_timer(datagram.delay, [this, self, id, d = std::move(datagram)] {
    timers_.erase(*id);
    self->socket.send_to(d.to, d.bytes);
  });
  timers_.insert(*id);
}

}  // namespace sim
