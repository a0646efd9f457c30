#include "platform/net/datagram_mux.h"

#include <algorithm>
#include <cstring>

namespace platform {

class DatagramMux::Channel final : public DatagramSocket {
 public:
  Channel(DatagramMux& mux, std::uint64_t id) : mux_(mux), id_(id) { mux_.channels_[id_] = this; }
  ~Channel() override { mux_.channels_.erase(id_); }

  bool open(bool broadcast, std::function<void()> on_readable) override {
    close();
    if (!mux_.open_shared()) return false;
    open_ = true;
    broadcast_ = broadcast;
    on_readable_ = std::move(on_readable);
    return true;
  }
  void close() override {
    open_ = false;
    has_peer_ = false;
    queue_.clear();
  }
  bool is_open() const override { return open_; }

  long send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) override {
    if (!open_) return -1;
    std::uint32_t address = 0;
    if (!parse_ipv4(host, address)) return -1;
    peer_ = address;
    has_peer_ = true;
    return mux_.socket_.send_to(host, port, bytes);
  }

  long receive(std::span<std::uint8_t> buffer, Endpoint* from) override {
    if (queue_.empty()) return -1;
    Datagram d = std::move(queue_.front());
    queue_.pop_front();
    const std::size_t n = std::min(buffer.size(), d.bytes.size());
    if (n > 0) std::memcpy(buffer.data(), d.bytes.data(), n);
    if (from) *from = d.from;
    return static_cast<long>(n);
  }

  // Whether `from` is this channel's peer.
  bool claims(const Endpoint& from) const { return open_ && has_peer_ && peer_ == from.address; }
  bool takes_strays() const { return open_ && broadcast_; }

  void deliver(std::vector<std::uint8_t> bytes, const Endpoint& from) {
    queue_.push_back({std::move(bytes), from});
    if (on_readable_) {
      // The callback may close this channel or open it anew; a copy keeps
      // the function alive meanwhile.
      const auto callback = on_readable_;
      callback();
    }
  }

 private:
  struct Datagram {
    std::vector<std::uint8_t> bytes;
    Endpoint from;
  };

  DatagramMux& mux_;
  std::uint64_t id_;
  bool open_ = false;
  bool broadcast_ = false;
  bool has_peer_ = false;
  std::uint32_t peer_ = 0;
  std::function<void()> on_readable_;
  std::deque<Datagram> queue_;
};

DatagramMux::~DatagramMux() { socket_.close(); }

std::unique_ptr<DatagramSocket> DatagramMux::channel() { return std::make_unique<Channel>(*this, next_id_++); }

std::size_t DatagramMux::open_channels() const {
  return static_cast<std::size_t>(
      std::count_if(channels_.begin(), channels_.end(), [](const auto& c) { return c.second->is_open(); }));
}

bool DatagramMux::open_shared() {
  if (socket_.is_open()) return true;
  if (!socket_.open(true, [this] { on_readable(); })) return false;
  // Hundreds of devices may answer at once, before the loop reads the
  // first; the system's usual room holds about a hundred answers, and the
  // rest would be lost.
  socket_.set_receive_room(4 * 1024 * 1024);
  return true;
}

void DatagramMux::on_readable() {
  std::vector<std::uint8_t> bytes(65536);
  Endpoint from;
  const long received = socket_.receive(bytes, &from);
  if (received < 0) return;
  bytes.resize(static_cast<std::size_t>(received));
  // Named first, then the channel is looked up again before each delivery:
  // a callback may close or destroy any channel.
  std::vector<std::uint64_t> takers;
  for (const auto& [id, channel] : channels_) {
    if (channel->claims(from)) takers.push_back(id);
  }
  if (takers.empty()) {
    for (const auto& [id, channel] : channels_) {
      if (channel->takes_strays()) takers.push_back(id);
    }
  }
  for (std::size_t i = 0; i < takers.size(); ++i) {
    const auto it = channels_.find(takers[i]);
    if (it == channels_.end()) continue;
    if (i + 1 == takers.size()) {
      it->second->deliver(std::move(bytes), from);
    } else {
      it->second->deliver(bytes, from);
    }
  }
}

}  // namespace platform
