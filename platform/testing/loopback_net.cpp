#include "platform/testing/loopback_net.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace koral_testing {
namespace {

// 127.100.0.0 to 127.199.255.0: clear of 127.0.0.0/16, where the programs'
// own examples and the host's name live.
constexpr unsigned kFirstA = 100;
constexpr unsigned kNets = 100 * 256;

// Binds the claim of 127.a.b; -1 when another process holds it.
int try_claim(int a, int b) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "koral-test-net-127." + std::to_string(a) + "." + std::to_string(b);
  // Abstract namespace: the name starts with a zero byte and is no file.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool udp_bound_in(int a, int b) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    // "  sl  local_address rem_address ...": the local address is the
    // network-order word printed as a host-order hex number.
    std::istringstream fields(line);
    std::string slot, local;
    if (!(fields >> slot >> local) || local.size() < 8) continue;
    const auto word = static_cast<std::uint32_t>(std::strtoul(local.substr(0, 8).c_str(), nullptr, 16));
    unsigned char octets[4];
    std::memcpy(octets, &word, sizeof octets);
    if (octets[0] == 127 && octets[1] == a && octets[2] == b) return true;
  }
  return false;
}

LoopbackNet::LoopbackNet(const std::string& first_choice) {
  // Start where this process's id points, so that concurrent runs seldom
  // even try the same /24; each further claim in the process moves on.
  static std::atomic<unsigned> claims{0};
  unsigned start = (static_cast<unsigned>(::getpid()) * 2654435761u + claims.fetch_add(1) * 7) % kNets;
  unsigned want_a = 0, want_b = 0;
  char tail = 0;
  if (std::sscanf(first_choice.c_str(), "127.%u.%u%c", &want_a, &want_b, &tail) == 2 && want_a >= kFirstA &&
      want_a < kFirstA + kNets / 256 && want_b < 256) {
    start = (want_a - kFirstA) * 256 + want_b;
  }
  for (unsigned i = 0; i < kNets; ++i) {
    const unsigned n = (start + i) % kNets;
    const int a = static_cast<int>(kFirstA + n / 256);
    const int b = static_cast<int>(n % 256);
    const int fd = try_claim(a, b);
    if (fd < 0) continue;
    if (udp_bound_in(a, b)) {
      ::close(fd);
      continue;
    }
    claim_fd_ = fd;
    net_ = "127." + std::to_string(a) + "." + std::to_string(b);
    return;
  }
  throw std::runtime_error("no free loopback /24 for a test");
}

void LoopbackNet::keep_across_exec() {
  const int flags = ::fcntl(claim_fd_, F_GETFD);
  if (flags >= 0) ::fcntl(claim_fd_, F_SETFD, flags & ~FD_CLOEXEC);
}

LoopbackNet::~LoopbackNet() {
  if (claim_fd_ >= 0) ::close(claim_fd_);
}

}  // namespace koral_testing
