#include "platform/net/own_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/net/datagram_socket.h"

namespace platform {

std::string HostOwnAddress::lookup() const {
  if (const char* forced = std::getenv("KORAL_OWN_ADDRESS"); forced != nullptr && *forced != '\0') {
    std::uint32_t address = 0;
    if (parse_ipv4(forced, address)) return format_ipv4(address);
  }
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return {};
  const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return format_ipv4(address);
}

}  // namespace platform
