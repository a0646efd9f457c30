#pragma once
// Where the driver host listens for KORALIOC: $KORAL_IOC_SOCKET, else
// $XDG_RUNTIME_DIR/koral/ioc.sock, else /tmp/koral-<uid>/ioc.sock. The
// folder is the owner's alone (mode 0700) and so is the socket (0600).

#include <filesystem>

namespace platform::ioc {

std::filesystem::path default_socket_path();

}  // namespace platform::ioc
