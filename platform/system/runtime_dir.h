#pragma once
// The folder where the package's programs meet at run time (lock files of
// named mutexes, the sockets of their windows): $KORAL_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/koral, else /tmp/koral-<uid>. It is the user's own and
// closed to others.

#include <filesystem>
#include <string_view>

namespace platform {

std::filesystem::path runtime_dir();

// `runtime_dir() / sub`, made (mode 0700) when missing. Throws
// std::runtime_error when it cannot be made or is someone else's.
std::filesystem::path private_runtime_dir(std::string_view sub);

}  // namespace platform
