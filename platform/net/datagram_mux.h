#pragma once
// One datagram socket shared by many conversations, each with one peer: a
// program that talks to hundreds of devices at once keeps one local port
// and one descriptor, and each conversation sees only what its own peer
// sends.
//
// A channel is a DatagramSocket of its own. What it sends leaves through the
// shared socket; it receives the datagrams whose sender is the host it last
// sent to. A channel opened for broadcast also receives what no other
// channel's peer sent, since the answers to a broadcast come from hosts
// nobody has named yet.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/datagram_socket.h"

namespace platform {

class DatagramMux {
 public:
  // `socket` outlives the mux and every channel; the mux opens it (with the
  // broadcast permission) when the first channel opens.
  explicit DatagramMux(DatagramSocket& socket) : socket_(socket) {}
  ~DatagramMux();
  DatagramMux(const DatagramMux&) = delete;
  DatagramMux& operator=(const DatagramMux&) = delete;

  // A new channel, closed; it must not outlive the mux.
  std::unique_ptr<DatagramSocket> channel();
  std::size_t open_channels() const;

 private:
  class Channel;
  friend class Channel;

  bool open_shared();
  void on_readable();

  DatagramSocket& socket_;
  std::map<std::uint64_t, Channel*> channels_;
  std::uint64_t next_id_ = 1;
};

}  // namespace platform
