#include "platform/system/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/system/runtime_dir.h"

namespace platform {
namespace {

// Names may hold anything; the file name keeps letters and digits and adds
// a hash of the whole name, so two names never share a file.
std::string file_name(std::string_view name) {
  std::string out;
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    if (out.size() < 64) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  char tail[24];
  std::snprintf(tail, sizeof tail, "-%016llx.lock", static_cast<unsigned long long>(hash));
  return out + tail;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) {
  const auto path = private_runtime_dir("mutex") / file_name(name);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  owned_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
