#pragma once
// The driver host's end of KORALIOC: a listening local socket on the host's
// loop. Only the owning user may connect: the folder and the socket are the
// owner's alone, and every connection's peer credentials are checked again.
// A connection is bound to one adapter by its open message and then carries
// requests; a malformed or oversized message, a peer that goes away or
// stays silent too long only costs that connection.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ioc/ioc_protocol.h"
#include "platform/loop/loop.h"

namespace platform::ioc {

// What the host serves.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::vector<AdapterEntry> adapters() = 0;
  // Whether an adapter of that name (any letter case) runs.
  virtual bool has_adapter(std::string_view name) = 0;
  struct Answer {
    std::uint32_t status = 0;
    std::uint32_t done = 0;
    std::uint32_t needed = 0;
  };
  // The end of a request: the answer, and the buffer as the driver left it.
  using Done = std::function<void(const Answer& answer, std::vector<std::uint8_t> buffer)>;
  // Hands the request to the named adapter's driver with `buffer` as its
  // buffer. `done` runs once, on the loop's thread: within the call when
  // the driver answers at once, later from the loop when it pends the
  // request. The server goes on serving meanwhile and never waits for it.
  // By default the answer is request()'s.
  virtual void start_request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t> buffer,
                             Done done);
  // For a backend whose driver answers every request at once: `buffer` comes
  // back as the driver left it. By default nothing is served.
  virtual Answer request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t>& buffer);
};

class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  struct Limits {
    std::size_t max_connections = 32;
    // A connection that sends nothing for this long is closed.
    Duration idle = std::chrono::seconds(60);
  };

  // Listens at `path`, making its folder when missing. Throws ServerError
  // when the folder is someone else's or open to others, when another host
  // already serves there, or when the socket cannot be made.
  Server(Loop& loop, Backend& backend, std::filesystem::path path, Limits limits);
  Server(Loop& loop, Backend& backend, std::filesystem::path path) : Server(loop, backend, std::move(path), Limits{}) {}
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The peer check: by default the peer's user must be the host's own.
  void set_peer_check(std::function<bool(uid_t)> allowed) { peer_allowed_ = std::move(allowed); }

  struct Counts {
    std::uint64_t accepted = 0;
    std::uint64_t refused_peers = 0;     // wrong user
    std::uint64_t refused_messages = 0;  // malformed or too long: connection dropped
    std::uint64_t requests = 0;
    std::uint64_t dropped = 0;  // peer gone, silent too long, or over the connection limit
    std::uint64_t late_answers = 0;  // the connection had gone when its answer came
  };
  const Counts& counts() const { return counts_; }
  std::size_t connections() const { return connections_.size(); }

 private:
  struct Connection {
    int fd = -1;
    // Tells this connection from a later one on the same descriptor.
    std::uint64_t serial = 0;
    WatchId watch = 0;
    TimerId idle = 0;
    std::string adapter;  // empty until opened
    bool awaiting = false;  // a request is with the driver
  };
  void accept_ready();
  void readable(int fd);
  void drop(int fd);
  void arm_idle(Connection& c);
  // False when the connection is to go: the message broke the protocol or
  // its reply could not be sent.
  bool answer(Connection& c, const Request& request);
  // The driver's answer, for the connection that asked if it is still there.
  void answer_request(int fd, std::uint64_t serial, const Backend::Answer& answer, std::vector<std::uint8_t> buffer);
  bool send_reply(Connection& c, const Reply& reply);

  Loop& loop_;
  Backend& backend_;
  std::filesystem::path path_;
  Limits limits_;
  int listener_ = -1;
  WatchId listen_watch_ = 0;
  std::function<bool(uid_t)> peer_allowed_;
  std::map<int, Connection> connections_;
  std::vector<std::uint8_t> scratch_;
  Counts counts_;
  std::uint64_t next_serial_ = 1;
  // Answers that come after the server is gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform::ioc
