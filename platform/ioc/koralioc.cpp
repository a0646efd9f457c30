/*
 * Client side of the device-access calls. MacOpen keeps a connection to the host socket open and
 * returns its descriptor as the handle, while the find calls open one only to fetch the adapter
 * list. Every call goes through connect_host, which sets the time limit and checks the host's
 * user, then exchange, which sends one request and reads one reply of the same kind. Handles live
 * in a mutex-guarded set, and failures set a per-thread code through fail.
 */
#include "platform/ioc/koralioc.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ioc/ioc_protocol.h"
#include "platform/ioc/ioc_errors.h"
#include "platform/ioc/ioc_socket.h"

namespace {

namespace ioc = platform::ioc;

using ioc::ERROR_ACCESS_DENIED;
using ioc::ERROR_FILE_NOT_FOUND;
using ioc::ERROR_GEN_FAILURE;
using ioc::ERROR_INVALID_HANDLE;
using ioc::ERROR_INVALID_PARAMETER;
using ioc::ERROR_NOT_FOUND;
using ioc::ERROR_TIMEOUT;

// Per thread, so another thread's failure never overwrites the code this thread reads back.
thread_local std::uint32_t last_error = 0;

std::mutex handles_lock;
std::set<int> open_handles;
std::uint32_t next_cookie = 0x4B490001;

bool fail(std::uint32_t code) {
  last_error = code;
  return false;
}

// Only 1 to 599999 ms is taken; an unset, unparsable or out-of-range value, such as "0" or
// "600000", gives 5000.
int time_limit_ms() {
  if (const char* t = std::getenv("KORAL_IOC_TIMEOUT_MS")) {
    const long v = std::strtol(t, nullptr, 10);
    if (v > 0 && v < 600000) return static_cast<int>(v);
  }
  return 5000;
}

// A connection to the host with the time limit on both directions, or -1.
int connect_host() {
  const auto path = ioc::default_socket_path().string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the NUL copied below, so a path of its full size is refused.
  if (path.size() >= sizeof addr.sun_path) return fail(ERROR_INVALID_PARAMETER), -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ERROR_GEN_FAILURE), -1;
  const int ms = time_limit_ms();
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // Only EAGAIN or ETIMEDOUT reads as a timeout; any other failure, such as nothing listening at
    // the path, reads as no host.
    return fail(errno == EAGAIN || errno == ETIMEDOUT ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND), -1;
  }
  // Requests and their answers are the user's own business: only a host
  // running as the same user is spoken to.
  ucred host{};
  socklen_t size = sizeof host;
  // SO_PEERCRED gives the user the host had when it listened, and that is compared with this
  // process's effective user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &host, &size) != 0 || host.uid != ::geteuid()) {
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED), -1;
  }
  return fd;
}

// Sends one request and waits for its reply, of the same kind.
std::optional<ioc::Reply> exchange(int fd, const ioc::Request& request) {
  const auto bytes = ioc::emit(request);
  // MSG_NOSIGNAL turns a host that has gone into an error return instead of SIGPIPE.
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    fail(errno == EAGAIN ? ERROR_TIMEOUT : ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  // The largest reply fits; the buffer is kept for the thread's next
  // exchange, since a fresh 64 KiB each time can cost the heap a trim and
  // its pages again on every request.
  thread_local std::vector<std::uint8_t> in(ioc::kReplyHeader + ioc::kMaxData + 1);
  // With MSG_TRUNC a seqpacket recv returns the message's real length even when it was cut, so a
  // reply larger than the buffer shows up as n above in.size().
  const ssize_t n = ::recv(fd, in.data(), in.size(), MSG_TRUNC);
  if (n < 0) {
    fail(errno == EAGAIN || errno == EWOULDBLOCK ? ERROR_TIMEOUT : ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  if (n == 0 || static_cast<std::size_t>(n) > in.size()) {
    fail(ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  auto parsed = ioc::parse_reply(std::span<const std::uint8_t>(in.data(), static_cast<std::size_t>(n)));
  auto* reply = std::get_if<ioc::Reply>(&parsed);
  // A reply of another kind, such as a list answer to an open, is refused.
  if (!reply || reply->kind != request.kind) {
    fail(ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  return std::move(*reply);
}

std::optional<std::vector<ioc::AdapterEntry>> list_adapters() {
  const int fd = connect_host();
  if (fd < 0) return std::nullopt;
  const auto reply = exchange(fd, ioc::Request{ioc::Kind::kList, 0, {}});
  ::close(fd);
  if (!reply) return std::nullopt;
  auto adapters = ioc::parse_adapters(reply->data);
  if (!adapters) fail(ERROR_GEN_FAILURE);
  return adapters;
}

// Copies at most capacity - 1 bytes and always terminates: a 300-byte text written into 260 bytes
// keeps 259.
void copy_text(char* to, unsigned capacity, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// The caller's preset text, never read past its buffer.
std::string preset(const char* buffer, unsigned capacity) { return std::string(buffer, ::strnlen(buffer, capacity)); }

}  // namespace

unsigned char MacFindFirstMatch(char* match) {
  if (!match) return fail(ERROR_INVALID_PARAMETER);
  const std::string wanted = preset(match, kMacMatchBytes);
  const auto adapters = list_adapters();
  if (!adapters) return 0;
  for (const auto& a : *adapters) {
    // An empty preset takes the first adapter; otherwise the description must contain the text
    // with case counted, so "usb" misses "USB".
    if (!wanted.empty() && a.description.find(wanted) == std::string::npos) continue;
    copy_text(match, kMacMatchBytes, a.name);
    last_error = 0;
    return 1;
  }
  return fail(ERROR_NOT_FOUND);
}

unsigned char MacFindFirstMatchEx(char* name, char* description, char* parameters, unsigned char) {
  if (!name || !description || !parameters) return fail(ERROR_INVALID_PARAMETER);
  const std::string wanted_name = preset(name, kMacNameBytes);
  const std::string wanted_description = preset(description, kMacNameBytes);
  const auto adapters = list_adapters();
  if (!adapters) return 0;
  for (const auto& a : *adapters) {
    // The name must equal its preset ignoring case, while the description is a case-sensitive
    // substring as above.
    if (!wanted_name.empty() && ::strcasecmp(wanted_name.c_str(), a.name.c_str()) != 0) continue;
    if (!wanted_description.empty() && a.description.find(wanted_description) == std::string::npos) continue;
    copy_text(name, kMacNameBytes, a.name);
    copy_text(description, kMacNameBytes, a.description);
    copy_text(parameters, kMacNameBytes, a.parameters);
    last_error = 0;
    return 1;
  }
  return fail(ERROR_NOT_FOUND);
}

int MacOpen(const char* name, std::uint32_t* cookie) {
  if (!name || !*name || std::strlen(name) > ioc::kMaxNameBytes) return fail(ERROR_INVALID_PARAMETER), -1;
  const int fd = connect_host();
  if (fd < 0) return -1;
  const auto reply = exchange(fd, ioc::Request{ioc::Kind::kOpen, 0, {name, name + std::strlen(name)}});
  if (!reply || reply->status != 0) {
    // A status means the host has no such adapter (1168); without a reply, exchange has already
    // set the error.
    if (reply) fail(ERROR_NOT_FOUND);
    ::close(fd);
    return -1;
  }
  std::lock_guard lock(handles_lock);
  open_handles.insert(fd);
  if (cookie) *cookie = next_cookie++;
  last_error = 0;
  return fd;
}

unsigned char MacIoctl(int handle, std::uint32_t code, void* buffer, std::uint32_t length, std::uint32_t* done) {
  {
    // The lock covers only the check, so the exchange below does not hold up calls on other
    // handles.
    std::lock_guard lock(handles_lock);
    if (!open_handles.count(handle)) return fail(ERROR_INVALID_HANDLE);
  }
  // Refused with 87 before anything is sent.
  if ((!buffer && length != 0) || length > ioc::kMaxData) return fail(ERROR_INVALID_PARAMETER);
  ioc::Request request{ioc::Kind::kRequest, code, {}};
  if (length) request.data.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  const auto reply = exchange(handle, request);
  if (!reply) {
    // A late answer must never be taken for the next request's: the
    // connection is given up and the handle is closed with it.
    std::lock_guard lock(handles_lock);
    if (open_handles.erase(handle)) ::close(handle);
    return 0;
  }
  // The reply must carry exactly as many bytes as were sent, since they are copied over the
  // caller's buffer.
  if (reply->data.size() != length) return fail(ERROR_GEN_FAILURE);
  if (length) std::memcpy(buffer, reply->data.data(), length);
  // For a failed request done gets what the driver says it needs: status 0xC0000001 with needed 99
  // returns 0 and sets done to 99.
  if (done) *done = reply->status == 0 ? reply->done : reply->needed;
  if (reply->status != 0) return fail(reply->status);
  last_error = 0;
  return 1;
}

void MacClose(const char*, std::uint32_t, int handle) {
  std::lock_guard lock(handles_lock);
  // erase finds nothing for an unknown or already dropped handle, so a second close closes
  // nothing. Name and cookie go unused.
  if (open_handles.erase(handle)) ::close(handle);
}

std::uint32_t MacGetLastError() { return last_error; }
