/*
 * Serves the driver-host side of the local socket protocol. The constructor makes sure the
 * socket's folder is private, takes over or refuses an existing socket path, and then listens.
 * Accepted connections from the same user are watched on the loop. Each one has an idle timer and
 * handles one request at a time: list, open an adapter, then private requests. Private requests go
 * to the Backend, whose answer may come later. A serial number and the `alive_` weak pointer keep
 * a late answer from reaching a connection that is gone. Any message that breaks the rules drops
 * the connection without a reply.
 */
#include "platform/ioc/ioc_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::ioc {

namespace {

// Status values put in replies when an adapter is missing or a request is not handled.
constexpr std::uint32_t kAdapterNotFound = 0xC0010006;  // NDIS_STATUS_ADAPTER_NOT_FOUND
constexpr std::uint32_t kNotSupported = 0xC00000BB;     // NDIS_STATUS_NOT_SUPPORTED

// The path, with its terminating zero, must fit in `sun_path`; a longer path would be cut short.
sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) throw ServerError("socket path " + p + " is too long");
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

std::string errno_text() { return std::strerror(errno); }

// The folder must be ours and closed to everyone else; a folder made here
// is made so.
void prepare_folder(const std::filesystem::path& folder) {
  // An EEXIST from `mkdir` is accepted, in case the folder appeared in the meantime. `lstat` does
  // not follow a symbolic link, so a link fails the folder check. The folder must belong to the
  // effective user and have no group or other permission bits.
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw ServerError("cannot make the folder " + folder.string() + ": " + errno_text());
    }
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) throw ServerError("cannot see the folder " + folder.string() + ": " + errno_text());
  if (!S_ISDIR(st.st_mode)) throw ServerError(folder.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) throw ServerError("the folder " + folder.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0) {
    throw ServerError("the folder " + folder.string() + " is open to other users; the socket needs a folder of its own");
  }
}

}  // namespace

// The default backend answers within the call, so `done` runs before `start_request` returns.
void Backend::start_request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t> buffer, Done done) {
  const Answer answer = request(name, code, buffer);
  done(answer, std::move(buffer));
}

// The default answer is "not supported", with zero bytes done and zero bytes needed.
Backend::Answer Backend::request(std::string_view, std::uint32_t, std::vector<std::uint8_t>&) {
  return {kNotSupported, 0, 0};
}

Server::Server(Loop& loop, Backend& backend, std::filesystem::path path, Limits limits)
    : loop_(loop), backend_(backend), path_(std::move(path)), limits_(limits) {
  const uid_t self = ::geteuid();
  peer_allowed_ = [self](uid_t uid) { return uid == self; };
  // One byte more than the largest valid request (16 + 65541 = 65557), so that a datagram that is
  // too long cannot pass for a valid one.
  scratch_.resize(kRequestHeader + kMaxData + 1);
  const sockaddr_un addr = address_of(path_);
  prepare_folder(path_.has_parent_path() ? path_.parent_path() : std::filesystem::path("."));

  struct stat st{};
  // An existing socket that accepts a connection belongs to a running host, so the constructor
  // refuses. A socket that does not accept one is removed and replaced.
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw ServerError(path_.string() + " exists and is not a socket");
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) throw ServerError("another driver host already serves at " + path_.string());
    ::unlink(path_.c_str());  // left behind by a host that died
  }

  listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw ServerError("cannot make a socket: " + errno_text());
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 16) != 0) {
    const std::string why = errno_text();
    ::close(listener_);
    throw ServerError("cannot listen at " + path_.string() + ": " + why);
  }
  listen_watch_ = loop_.watch_fd(listener_, kReadable, [this](unsigned) { accept_ready(); });
}

// Drops every connection first, then stops watching and closes the listener, and removes the
// socket file.
Server::~Server() {
  while (!connections_.empty()) drop(connections_.begin()->first);
  loop_.unwatch(listen_watch_);
  ::close(listener_);
  ::unlink(path_.c_str());
}

// Accepts until `accept4` fails, which empties the queue on a non-blocking listener. Peers are
// rejected if their credentials cannot be read or are not allowed (by default, any uid other than
// the server's), and also when the connection limit is reached.
void Server::accept_ready() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !peer_allowed_(peer.uid)) {
      ++counts_.refused_peers;
      ::close(fd);
      continue;
    }
    if (connections_.size() >= limits_.max_connections) {
      ++counts_.dropped;
      ::close(fd);
      continue;
    }
    ++counts_.accepted;
    Connection& c = connections_[fd];
    c.fd = fd;
    // The serial tells apart two connections that get the same fd number one after the other.
    c.serial = next_serial_++;
    c.watch = loop_.watch_fd(fd, kReadable, [this, fd](unsigned) { readable(fd); });
    arm_idle(c);
  }
}

// Restarts the idle timer. The timer clears `idle` before calling `drop`, so that `drop` does not
// cancel the timer that is firing.
void Server::arm_idle(Connection& c) {
  if (c.idle) loop_.cancel(c.idle);
  const int fd = c.fd;
  c.idle = loop_.add_timer(limits_.idle, [this, fd] {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    it->second.idle = 0;
    ++counts_.dropped;
    drop(fd);
  });
}

// Unknown fds are ignored, so calling this twice does nothing the second time.
void Server::drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  loop_.unwatch(it->second.watch);
  if (it->second.idle) loop_.cancel(it->second.idle);
  ::close(fd);
  connections_.erase(it);
}

void Server::readable(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  // With MSG_TRUNC, `recv` returns the datagram's full length even when it was cut to fit
  // `scratch_`. That lets the check below catch an oversized message.
  const ssize_t n = ::recv(fd, scratch_.data(), scratch_.size(), MSG_TRUNC | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // On a sequenced-packet socket, 0 means the peer closed the connection.
  if (n <= 0) {  // the peer went away
    ++counts_.dropped;
    drop(fd);
    return;
  }
  if (static_cast<std::size_t>(n) > scratch_.size()) {
    ++counts_.refused_messages;
    drop(fd);
    return;
  }
  const auto parsed = parse_request(std::span<const std::uint8_t>(scratch_.data(), static_cast<std::size_t>(n)));
  if (!std::holds_alternative<Request>(parsed)) {
    ++counts_.refused_messages;
    drop(fd);
    return;
  }
  // One request at a time: the client waits for each answer.
  if (it->second.awaiting) {
    ++counts_.refused_messages;
    drop(fd);
    return;
  }
  // Only a request that parses resets the idle timer.
  arm_idle(it->second);
  if (!answer(it->second, std::get<Request>(parsed))) drop(fd);
}

// Returns false to have the caller drop the connection. A connection may open only once, with a
// name of 1 to 259 bytes. An unknown name gets `kAdapterNotFound` but keeps the connection, so it
// can try again. A private request needs an adapter already open, and its reply is sent by
// `answer_request`, not here.
bool Server::answer(Connection& c, const Request& request) {
  Reply reply;
  reply.kind = request.kind;
  switch (request.kind) {
    case Kind::kList:
      reply.data = emit_adapters(backend_.adapters());
      break;
    case Kind::kOpen: {
      if (!c.adapter.empty() || request.data.empty() || request.data.size() > kMaxNameBytes) {
        ++counts_.refused_messages;
        return false;
      }
      const std::string name(request.data.begin(), request.data.end());
      if (backend_.has_adapter(name)) {
        c.adapter = name;
      } else {
        reply.status = kAdapterNotFound;
      }
      break;
    }
    case Kind::kRequest: {
      if (c.adapter.empty()) {
        ++counts_.refused_messages;
        return false;
      }
      ++counts_.requests;
      c.awaiting = true;
      // The answer may come within the call or long after it, when the
      // connection may have gone: it is looked up again then, and `c` is
      // not touched after the call.
      const int fd = c.fd;
      const std::uint64_t serial = c.serial;
      backend_.start_request(c.adapter, request.code, request.data,
                             [this, alive = std::weak_ptr<int>(alive_), fd, serial](
                                 const Backend::Answer& a, std::vector<std::uint8_t> buffer) {
                               // A late answer is ignored once `alive_` no longer owns its int.
                               if (alive.expired()) return;
                               answer_request(fd, serial, a, std::move(buffer));
                             });
      return true;
    }
  }
  return send_reply(c, reply);
}

// The reply goes out only if the same connection, identified by fd and serial, still waits for it.
// For example, if fd 7 with serial 3 is dropped and a new connection reuses fd 7 with serial 4,
// the answer for serial 3 is counted as late.
void Server::answer_request(int fd, std::uint64_t serial, const Backend::Answer& answer,
                            std::vector<std::uint8_t> buffer) {
  auto it = connections_.find(fd);
  if (it == connections_.end() || it->second.serial != serial || !it->second.awaiting) {
    ++counts_.late_answers;
    return;
  }
  it->second.awaiting = false;
  Reply reply;
  reply.kind = Kind::kRequest;
  reply.status = answer.status;
  reply.done = answer.done;
  reply.needed = answer.needed;
  reply.data = std::move(buffer);
  if (!send_reply(it->second, reply)) drop(fd);
}

// The whole datagram must go out in one non-blocking send, so a short send or EAGAIN counts as a
// drop. MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
bool Server::send_reply(Connection& c, const Reply& reply) {
  const auto bytes = emit(reply);
  const ssize_t sent = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent != static_cast<ssize_t>(bytes.size())) {
    ++counts_.dropped;
    return false;
  }
  return true;
}

}  // namespace platform::ioc
