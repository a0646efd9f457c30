/*
 * Stands in for the manager's datagram socket with a scripted device. Each frame sent is checked,
 * logged as a Request with its type, payload, host and virtual time, and answered at once by
 * queueing reply frames in an inbox. Readiness is signalled by posting the open callback on the
 * loop, and receive then drains the inbox in order. Public fields choose which request types are
 * answered and which status each returns, and the query helpers count, time or fetch the logged
 * requests. close bumps a generation counter, so callbacks posted before it do nothing.
 */
#pragma once
// A device behind an in-memory datagram socket: it reads the manager's
// requests with the protocol's own codec and answers as it is told to, so
// the flow tests can make it silent, busy with another PC or picky about the
// password. Replies arrive through the loop, as a real socket's would.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airmast/session/manager_socket.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"
#include "platform/loop/loop.h"
#include "platform/net/datagram_socket.h"

namespace airmast::testing {

class FakeDevice final : public platform::DatagramSocket {
 public:
  struct Request {
    std::uint16_t type;
    std::vector<std::uint8_t> payload;
    std::string host;
    platform::TimePoint at;
  };

  // The configuration reply starts as kConfigRecordSize zero bytes.
  explicit FakeDevice(platform::Loop& loop) : config(kConfigRecordSize, 0), loop_(loop) {}

  // Reopening first discards the inbox and any pending callbacks through close. open_fails changes
  // only the return value; the socket is still marked open.
  bool open(bool, std::function<void()> on_readable) override {
    close();
    open_ = true;
    on_readable_ = std::move(on_readable);
    return !open_fails;
  }
  void close() override {
    open_ = false;
    ++generation_;
    inbox_.clear();
  }
  bool is_open() const override { return open_; }

  // Frames that fail check_frame are refused with -1 and never logged. The destination port is
  // ignored.
  long send_to(const std::string& host, std::uint16_t, std::span<const std::uint8_t> bytes) override {
    if (send_fails) return -1;
    const CheckedFrame frame = check_frame(bytes);
    if (frame.fault != FrameFault::kNone) return -1;
    requests.push_back({frame.header.type, {frame.payload.begin(), frame.payload.end()}, host, loop_.now()});
    // It answers from the address it was asked at (search replies from their
    // own addresses, below).
    platform::parse_ipv4(host, answering_.address);
    answering_.port = kAccessPointPort;
    answer(frame.header.type, frame.payload);
    // silence_after takes effect only after the answer is queued, so the named request still gets
    // its reply.
    if (silence_after && *silence_after == frame.header.type) silent = true;
    return static_cast<long>(bytes.size());
  }

  // Returns one datagram per call, oldest first. A buffer shorter than the datagram gets only its
  // first bytes and the rest is lost; -1 means nothing is waiting.
  long receive(std::span<std::uint8_t> buffer, platform::Endpoint* from) override {
    if (inbox_.empty()) return -1;
    const auto [datagram, sender] = std::move(inbox_.front());
    inbox_.pop_front();
    const std::size_t n = std::min(buffer.size(), datagram.size());
    std::copy_n(datagram.begin(), n, buffer.begin());
    if (from) *from = sender;
    return static_cast<long>(n);
  }

  // An unsolicited frame, as if the device had sent it on its own.
  void inject(std::uint16_t type, std::span<const std::uint8_t> payload) { reply(type, payload); }

  int count(std::uint16_t type) const {
    int n = 0;
    for (const auto& r : requests) n += r.type == type;
    return n;
  }
  // Times of each request of `type` as seconds in a double, in the order they were sent.
  std::vector<double> seconds_of(std::uint16_t type) const {
    std::vector<double> out;
    for (const auto& r : requests) {
      if (r.type == type) out.push_back(std::chrono::duration<double>(r.at).count());
    }
    return out;
  }
  // Returns the newest request of the type, or nullptr if there is none. The pointer goes stale
  // once `requests` grows.
  const Request* last(std::uint16_t type) const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->type == type) return &*it;
    }
    return nullptr;
  }

  // How the device behaves.
  bool silent = false;             // answers nothing at all
  std::optional<std::uint16_t> silence_after;  // falls silent after answering this request
  bool keepalive_answers = true;
  bool local_config_answers = true;
  std::optional<std::string> holder;  // the PC named in the connect reply; the requester by default
  std::string password = "password1";
  // Status words returned for these request types. The login reply is decided by the password
  // instead: 0 on a match, -1 otherwise.
  std::int32_t change_status = 0, defaults_status = 0, reset_status = 0, local_config_status = 0,
               set_config_status = 0;
  std::vector<SearchReplyRecord> search_replies;
  std::vector<std::uint8_t> config;
  KeepAliveReply keepalive{50, 100, 0, std::uint16_t{0}};
  bool send_fails = false;
  bool open_fails = false;
  std::vector<Request> requests;

 private:
  void reply(std::uint16_t type, std::span<const std::uint8_t> payload) { reply_from(answering_, type, payload); }
  // Nothing is queued when encoding fails or the socket is closed. The posted callback carries the
  // generation at posting time and does nothing if a close or reopen came in between.
  void reply_from(const platform::Endpoint& sender, std::uint16_t type, std::span<const std::uint8_t> payload) {
    MessageHeader header;
    header.type = type;
    auto bytes = encode_frame(header, payload);
    if (!bytes || !open_) return;
    inbox_.emplace_back(std::move(*bytes), sender);
    loop_.post([this, g = generation_] {
      if (g == generation_ && open_ && on_readable_) on_readable_();
    });
  }
  void status(std::uint16_t type, std::int32_t value) { reply(type, emit_status_word(value)); }

  // Each request type gets its own reply type, and unknown types get nothing. A search yields one
  // reply per record in search_replies, each appearing to come from that record's address.
  void answer(std::uint16_t type, std::span<const std::uint8_t> payload) {
    if (silent) return;
    switch (type) {
      case MSG_CONNECT_REQ: {
        // The connect reply names `holder` if it is set, else the address parsed from the request,
        // else a default AddressPayload.
        AddressPayload who{};
        if (holder) {
          ip_text_to_bytes(*holder, who.address);
        } else if (auto p = AddressPayload::parse(payload)) {
          who = *p;
        }
        reply(MSG_CONNECT_RSP, who.emit());
        break;
      }
      case MSG_LOGIN_REQ: {
        const auto login = LoginRequest::parse(payload);
        // A request that does not parse counts as a wrong password.
        status(MSG_LOGIN_RSP, login && login->password.text == password ? 0 : -1);
        break;
      }
      case MSG_CHANGE_PASSWORD_REQ: status(MSG_CHANGE_PASSWORD_RSP, change_status); break;
      case MSG_SET_DEFAULTS_REQ: status(MSG_SET_DEFAULTS_RSP, defaults_status); break;
      case MSG_RESET_REQ: status(MSG_RESET_RSP, reset_status); break;
      case MSG_KEEPALIVE_REQ:
        if (keepalive_answers) reply(MSG_KEEPALIVE_RSP, keepalive.emit());
        break;
      case MSG_SEARCH_REQ:
        for (const auto& r : search_replies) {
          platform::Endpoint sender{0, kAccessPointPort};
          platform::parse_ipv4(ip_bytes_to_text(r.address), sender.address);
          reply_from(sender, MSG_SEARCH_RSP, r.emit());
        }
        break;
      case MSG_LOCAL_CONFIG_REQ:
        if (local_config_answers) status(MSG_LOCAL_CONFIG_RSP, local_config_status);
        break;
      case MSG_GET_CONFIG_REQ: reply(MSG_GET_CONFIG_RSP, config); break;
      // The station list reply is always four zero bytes.
      case MSG_STATION_LIST_REQ: reply(MSG_STATION_LIST_RSP, std::vector<std::uint8_t>(4, 0)); break;
      case MSG_SET_CONFIG_REQ: status(MSG_SET_CONFIG_RSP, set_config_status); break;
      default: break;
    }
  }

  platform::Loop& loop_;
  bool open_ = false;
  std::uint64_t generation_ = 0;
  std::function<void()> on_readable_;
  platform::Endpoint answering_;
  // Queued datagrams, each paired with the endpoint it appears to come from.
  std::deque<std::pair<std::vector<std::uint8_t>, platform::Endpoint>> inbox_;
};

}  // namespace airmast::testing
