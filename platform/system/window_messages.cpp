/*
 * Carries named messages between the package's programs over datagram sockets in the runtime
 * folder's windows sub-folder. Each MessageWindow binds its own socket file, named by process id
 * and a per-process counter, and the loop calls readable() when datagrams wait. broadcast_message
 * sends one datagram to every .sock file there and deletes those whose send is refused.
 */
#include "platform/system/window_messages.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/system/runtime_dir.h"

namespace platform {
namespace {

// Keeps several windows in one process apart, e.g. "1234-1.sock" and "1234-2.sock".
std::atomic<unsigned> next_window{1};

bool address_of(const std::filesystem::path& path, sockaddr_un& addr) {
  const std::string p = path.string();
  // sun_path also needs room for the terminating zero, so a path exactly its size is refused too.
  if (p.size() >= sizeof addr.sun_path) return false;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

}  // namespace

MessageWindow::MessageWindow(Loop& loop, std::function<void(std::string_view)> on_message)
    : loop_(loop), on_message_(std::move(on_message)) {
  path_ = private_runtime_dir("windows") /
          (std::to_string(::getpid()) + "-" + std::to_string(next_window.fetch_add(1)) + ".sock");
  sockaddr_un addr;
  if (!address_of(path_, addr)) throw std::runtime_error("window socket path too long: " + path_.string());
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot make a window socket: ") + std::strerror(errno));
  ::unlink(path_.c_str());
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    ::close(fd_);
    throw std::runtime_error("cannot listen at " + path_.string() + ": " + std::strerror(e));
  }
  watch_ = loop_.watch_fd(fd_, kReadable, [this](unsigned) { readable(); });
}

MessageWindow::~MessageWindow() {
  loop_.unwatch(watch_);
  ::close(fd_);
  ::unlink(path_.c_str());
}

void MessageWindow::readable() {
  // One byte over the limit lets an overlong datagram be recognised: it arrives cut to
  // kMaxMessageName + 1 bytes and is skipped.
  char buffer[kMaxMessageName + 1];
  // The socket is non-blocking, so the loop drains every waiting datagram and stops at the first
  // failing recv.
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return;
    // A message longer than any name is no message of ours.
    if (static_cast<std::size_t>(n) > kMaxMessageName) continue;
    on_message_(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

int broadcast_message(std::string_view message) {
  if (message.size() > kMaxMessageName) return 0;
  const auto dir = private_runtime_dir("windows");
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int reached = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    sockaddr_un addr;
    if (entry.path().extension() != ".sock" || !address_of(entry.path(), addr)) continue;
    const ssize_t n = ::sendto(fd, message.data(), message.size(), MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (n >= 0) {
      ++reached;
    } else if (errno == ECONNREFUSED || errno == ENOTSOCK) {
      std::filesystem::remove(entry.path(), ec);  // its program is gone
    }
  }
  ::close(fd);
  return reached;
}

}  // namespace platform
