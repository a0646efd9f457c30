#pragma once
// A datagram socket as protocol code expects it: open on any local port, send
// to a host and port, receive what arrived when the loop says it is readable.
// UdpSocket is the real one; tests may put a scripted one in its place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 address in host order and a port.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;

  friend bool operator==(const Endpoint&, const Endpoint&) = default;
  friend auto operator<=>(const Endpoint&, const Endpoint&) = default;
};

// "a.b.c.d" in host order, or nothing when the text is not a dotted address.
bool parse_ipv4(std::string_view text, std::uint32_t& address);
std::string format_ipv4(std::uint32_t address);

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  // Creates the socket on any local address and port; `on_readable` runs on
  // the loop whenever a datagram waits. `broadcast` permits sending to a
  // directed broadcast address. Opening an open socket closes it first.
  virtual bool open(bool broadcast, std::function<void()> on_readable) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // The number of bytes sent, or a negative value on failure.
  virtual long send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) = 0;
  // Reads one datagram into `buffer` (a longer one is cut to fit) and the
  // sender into `from`; the number of bytes stored, or negative on failure.
  virtual long receive(std::span<std::uint8_t> buffer, Endpoint* from) = 0;
  // Asks for room for this many bytes of datagrams waiting to be read, for
  // a socket that many peers answer at once (the system may cap it); a
  // socket with no such room takes no notice.
  virtual void set_receive_room(int bytes) { (void)bytes; }
};

}  // namespace platform
