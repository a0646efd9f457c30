/*
 * Implements the loop-driven IPv4 datagram socket and the dotted-address text conversions.
 * Addresses travel in host byte order inside Endpoint and UdpBinding. They are turned into network
 * order only when a sockaddr_in is built, and back when recvfrom or getsockname fills one. open is
 * open_bound with the any address and a free port. open_bound first closes any earlier socket and
 * stores the new descriptor only after every option and the bind have succeeded. The readable
 * callback becomes a loop watch, which close removes before closing the descriptor.
 */
#include "platform/net/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace platform {

bool parse_ipv4(std::string_view text, std::uint32_t& address) {
  if (text.empty() || text.size() > 15) return false;
  const std::string copy(text);
  in_addr in{};
  if (::inet_pton(AF_INET, copy.c_str(), &in) != 1) return false;
  // address is written only on success, so a caller's value stays as it was on any failure.
  address = ntohl(in.s_addr);
  return true;
}

// Takes the bytes from most to least significant. For example, 0xC0A80114 gives 192.168.1.20.
std::string format_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

namespace {

sockaddr_in to_sockaddr(const Endpoint& endpoint) {
  // Zero-initialising also clears sin_zero.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(endpoint.address);
  sa.sin_port = htons(endpoint.port);
  return sa;
}

// Dotted text first; a host name is looked up the way a name given to a
// socket's send-to was, taking its first IPv4 address.
bool resolve(const std::string& host, std::uint32_t& address) {
  if (parse_ipv4(host, address)) return true;
  // parse_ipv4 already refused empty text; this keeps an empty name away from getaddrinfo.
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // The hints ask only for AF_INET, so ai_addr holds a sockaddr_in. Only the first result is used.
  address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

bool UdpSocket::open(bool broadcast, std::function<void()> on_readable) {
  UdpBinding binding;
  binding.broadcast = broadcast;
  return open_bound(binding, std::move(on_readable));
}

bool UdpSocket::open_bound(const UdpBinding& binding, std::function<void()> on_readable) {
  // Reopening replaces the old socket and its watch, rather than keeping both.
  close();
  // Non-blocking, so a receive with nothing queued returns -1 at once instead of stalling the
  // loop.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  // Each failing step closes the new descriptor, so a failed open leaves is_open false.
  if (binding.broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    ::close(fd);
    return false;
  }
  if (binding.reuse_address && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    ::close(fd);
    return false;
  }
  const sockaddr_in sa = to_sockaddr(Endpoint{binding.address, binding.port});
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  if (on_readable) {
    // The event mask is ignored; the callback is moved into the watch.
    watch_ = loop_.watch_fd(fd_, kReadable, [callback = std::move(on_readable)](unsigned) { callback(); });
  }
  return true;
}

void UdpSocket::set_receive_room(int bytes) {
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void UdpSocket::close() {
  if (fd_ < 0) return;
  // The watch is removed before the descriptor is closed. This keeps the loop from watching a
  // descriptor number that could be reused.
  if (watch_ != 0) loop_.unwatch(watch_);
  watch_ = 0;
  ::close(fd_);
  fd_ = -1;
}

long UdpSocket::send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) {
  std::uint32_t address = 0;
  // Resolution comes first, so a bad host gives -1 even on an open socket.
  if (!resolve(host, address)) return -1;
  return send_to(Endpoint{address, port}, bytes);
}

long UdpSocket::send_to(const Endpoint& to, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return -1;
  const sockaddr_in sa = to_sockaddr(to);
  const ssize_t n =
      ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<long>(n);
}

long UdpSocket::receive(std::span<std::uint8_t> buffer, Endpoint* from) {
  if (fd_ < 0) return -1;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // A datagram longer than the buffer is cut to buffer.size() bytes, and n counts only what was
  // copied.
  const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return -1;
  // The sender is reported only after a successful read.
  if (from != nullptr) *from = Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  return static_cast<long>(n);
}

Endpoint UdpSocket::local() const {
  // A closed socket or a failed getsockname gives a default Endpoint.
  if (fd_ < 0) return {};
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

}  // namespace platform
