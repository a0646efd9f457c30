#pragma once
// For tests that make network interfaces: the test process in a network
// namespace of its own (root only), and what such tests do to an interface
// by its name. Header only.

#include <arpa/inet.h>
#include <linux/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace koral_testing {

// Moves this process into a network namespace of its own, with /sys mounted
// again in a mount namespace of its own so that /sys/class/net shows this
// namespace's interfaces. Once per process; false (errno says why) when not
// allowed.
inline bool isolate_network() {
  static const bool isolated = ::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 &&
                               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                               ::mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0;
  return isolated;
}

// "1" or "0" as /sys says, empty for no such interface.
inline std::string carrier_of(const std::string& name) {
  std::ifstream file("/sys/class/net/" + name + "/carrier");
  std::string value;
  std::getline(file, value);
  return value;
}

// Gives the interface `ip`/24; false when the kernel refused.
inline bool give_ipv4(const std::string& name, const char* ip) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
  in->sin_family = AF_INET;
  bool ok = ::inet_pton(AF_INET, ip, &in->sin_addr) == 1 && ::ioctl(s, SIOCSIFADDR, &request) == 0;
  ::inet_pton(AF_INET, "255.255.255.0", &in->sin_addr);
  ok = ok && ::ioctl(s, SIOCSIFNETMASK, &request) == 0;
  ::close(s);
  return ok;
}

}  // namespace koral_testing
