/*
 * Works out the folder the package's programs share at run time, and makes it and a named folder
 * inside it the calling user's alone. runtime_dir() only reads the environment;
 * private_runtime_dir() creates and checks the base first, then the sub-folder.
 */
#include "platform/system/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

void make_private(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + dir.string() + ": " + std::strerror(errno));
  struct stat st{};
  // lstat does not follow a symbolic link, so a link at the path fails S_ISDIR; an existing folder
  // with mode 0755 fails the 077 test.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error(dir.string() + " is not a folder of this user's alone");
}

}  // namespace

std::filesystem::path runtime_dir() {
  if (const char* p = std::getenv("KORAL_RUNTIME_DIR"); p && *p) return p;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::filesystem::path(run) / "koral";
  return std::filesystem::path("/tmp") / ("koral-" + std::to_string(::getuid()));
}

std::filesystem::path private_runtime_dir(std::string_view sub) {
  const auto base = runtime_dir();
  make_private(base);
  const auto dir = base / std::string(sub);
  make_private(dir);
  return dir;
}

}  // namespace platform
