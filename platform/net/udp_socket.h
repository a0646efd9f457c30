#pragma once
// UDP on the event loop: a non-blocking IPv4 datagram socket whose readable
// notification is a loop watch. Beyond the DatagramSocket port it can bind a
// given local address and port, which the device emulator needs to answer
// from each device's own loopback address.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/loop/loop.h"
#include "platform/net/datagram_socket.h"

namespace platform {

struct UdpBinding {
  std::uint32_t address = 0;  // host order; 0 is any
  std::uint16_t port = 0;     // 0 is any free port
  bool broadcast = false;
  bool reuse_address = false;
};

class UdpSocket final : public DatagramSocket {
 public:
  explicit UdpSocket(Loop& loop) : loop_(loop) {}
  ~UdpSocket() override { close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool open(bool broadcast, std::function<void()> on_readable) override;
  bool open_bound(const UdpBinding& binding, std::function<void()> on_readable);
  void close() override;
  bool is_open() const override { return fd_ >= 0; }
  long send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) override;
  long send_to(const Endpoint& to, std::span<const std::uint8_t> bytes);
  long receive(std::span<std::uint8_t> buffer, Endpoint* from) override;
  void set_receive_room(int bytes) override;

  // The bound address and port, once open.
  Endpoint local() const;

 private:
  Loop& loop_;
  int fd_ = -1;
  WatchId watch_ = 0;
};

}  // namespace platform
