/*
 * Picks the host socket's path from the environment on every call, so a changed variable counts at
 * the next connection; an empty variable counts as unset.
 */
#include "platform/ioc/ioc_socket.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::ioc {

std::filesystem::path default_socket_path() {
  if (const char* p = std::getenv("KORAL_IOC_SOCKET"); p && *p) return p;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::filesystem::path(run) / "koral" / "ioc.sock";
  return std::filesystem::path("/tmp") / ("koral-" + std::to_string(::getuid())) / "ioc.sock";
}

}  // namespace platform::ioc
