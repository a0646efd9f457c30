#include "airmast/session/manager_socket.h"

#include <cstdio>
#include <vector>

#include "airmast/wire/frame.h"
#include "airmast/wire/session_requests.h"

namespace airmast {

namespace {

// Debug codes name the request that failed; a few differ from the type.
int debug_code(std::uint16_t type) {
  switch (type) {
    case MSG_GET_CONFIG_REQ: return 3;
    case MSG_SET_CONFIG_REQ: return 19;
    default: return type;
  }
}

std::string format(const char* pattern, unsigned a, unsigned b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

std::string send_failure_text(std::uint16_t request_type) {
  return format("Invalid Client IP Setting (Debug Code %u)", static_cast<unsigned>(debug_code(request_type)));
}

ManagerSocket::ManagerSocket(platform::DatagramSocket& socket, const platform::OwnAddress& own_address,
                             platform::MessageBox& boxes)
    : socket_(socket), own_address_(own_address), boxes_(boxes) {}

void ManagerSocket::set_target(std::string host) {
  target_host_ = std::move(host);
  target_port_ = kAccessPointPort;
}

Ipv4Bytes ManagerSocket::own_address_bytes() const {
  Ipv4Bytes bytes{};
  ip_text_to_bytes(own_address_.lookup(), bytes);
  return bytes;
}

void ManagerSocket::show(const std::string& text, platform::MessageIcon icon) {
  boxes_.show(text, caption_, icon);
}

long ManagerSocket::send_frame(MessageHeader& header, std::span<const std::uint8_t> payload) {
  auto frame = encode_frame(header, payload);
  if (!frame) {
    show("Message length limited to MSG_LEN", platform::MessageIcon::kNone);
    return -1;
  }
  return socket_.send_to(target_host_, target_port_, *frame);
}

long ManagerSocket::open_and_send(std::uint16_t type, std::span<const std::uint8_t> payload, bool broadcast) {
  long sent = -1;
  if (socket_.open(broadcast, [this] { on_readable(); })) {
    MessageHeader header{type, 0, 0, 1};
    sent = send_frame(header, payload);
  }
  if (sent < 0) {
    show(send_failure_text(type), platform::MessageIcon::kNone);
    socket_.close();
    open_ = false;
    return sent;
  }
  open_ = true;
  broadcast_ = broadcast;
  return sent;
}

long ManagerSocket::open_and_send_connect() {
  return open_and_send(MSG_CONNECT_REQ, AddressPayload{own_address_bytes()}.emit(), false);
}

long ManagerSocket::open_and_send_search() {
  // A directed broadcast needs the permission on real networks; without it
  // the search could never leave the PC.
  return open_and_send(MSG_SEARCH_REQ, SearchRequest{own_address_bytes()}.emit(), true);
}

void ManagerSocket::send_disconnect_and_close() {
  if (!open_) return;
  send_request(MSG_DISCONNECT_REQ, AddressPayload{own_address_bytes()}.emit(), false);
  socket_.close();
  open_ = false;
}

bool ManagerSocket::send_request(std::uint16_t type, std::span<const std::uint8_t> payload, bool show_failure) {
  MessageHeader header{type, 0, 0, 1};
  if (send_frame(header, payload) >= 0) return true;
  if (show_failure) show(send_failure_text(type), platform::MessageIcon::kStop);
  return false;
}

bool ManagerSocket::send_login(std::span<const std::uint8_t, 46> payload) {
  return send_request(MSG_LOGIN_REQ, payload);
}

bool ManagerSocket::send_change_password(std::span<const std::uint8_t, 88> payload) {
  return send_request(MSG_CHANGE_PASSWORD_REQ, payload);
}

bool ManagerSocket::send_set_defaults() { return send_request(MSG_SET_DEFAULTS_REQ, {}); }

bool ManagerSocket::send_reset() { return send_request(MSG_RESET_REQ, {}); }

bool ManagerSocket::send_keepalive() {
  if (!open_) return false;
  return send_request(MSG_KEEPALIVE_REQ, {});
}

bool ManagerSocket::send_fw_start() {
  return send_request(MSG_FW_START_REQ, AddressPayload{own_address_bytes()}.emit());
}

bool ManagerSocket::send_fw_block(std::span<const std::uint8_t> payload) {
  return send_request(MSG_FW_BLOCK_REQ, payload);
}

bool ManagerSocket::send_fw_stop() { return send_request(MSG_FW_STOP_REQ, {}, false); }

bool ManagerSocket::send_local_config(std::span<const std::uint8_t, 116> payload) {
  return send_request(MSG_LOCAL_CONFIG_REQ, payload);
}

bool ManagerSocket::send_station_list() {
  return send_request(MSG_STATION_LIST_REQ, AddressPayload{own_address_bytes()}.emit());
}

bool ManagerSocket::send_get_config() {
  return send_request(MSG_GET_CONFIG_REQ, AddressPayload{own_address_bytes()}.emit());
}

bool ManagerSocket::send_set_config(std::span<const std::uint8_t, kConfigRecordSize> payload) {
  return send_request(MSG_SET_CONFIG_REQ, payload);
}

bool ManagerSocket::sender_accepted(const platform::Endpoint& from, std::uint16_t type) const {
  std::uint32_t target = 0;
  if (!platform::parse_ipv4(target_host_, target)) return false;
  if (from.address == target) return true;
  if (!broadcast_) return false;
  return (from.address & 0xFFFFFF00u) == (target & 0xFFFFFF00u) || type == MSG_SEARCH_RSP ||
         type == MSG_LOCAL_CONFIG_RSP;
}

void ManagerSocket::on_readable() {
  // The handler below may wait and so receive the next datagram before it is
  // done with this one.
  std::vector<std::uint8_t> datagram(kMaxFrameSize);
  platform::Endpoint from;
  const long received = socket_.receive(datagram, &from);
  if (received < 0) return;
  const auto checked = check_frame(std::span<const std::uint8_t>(datagram.data(), static_cast<std::size_t>(received)));
  if (checked.fault == FrameFault::kNoHeader) return;
  if (!sender_accepted(from, checked.header.type)) return;
  if (owner_ != nullptr) owner_->frame_arrived();
  switch (checked.fault) {
    case FrameFault::kOversize:
      show(format("Invalid Message Length (msglen = %u)", checked.header.length), platform::MessageIcon::kNone);
      return;
    case FrameFault::kTruncated:
      return;
    case FrameFault::kBadChecksum:
      show(format("Invalid Message CHKSUM rx = %x, ck = %x", checked.header.checksum, checked.computed_checksum),
           platform::MessageIcon::kNone);
      return;
    case FrameFault::kUnknownType:
      show(format("Received unknown message (id = %u) from Access Point)", checked.header.type),
           platform::MessageIcon::kStop);
      return;
    case FrameFault::kNone:
      if (owner_ != nullptr) owner_->frame_received(DecodedFrame{checked.header, checked.payload});
      return;
    case FrameFault::kNoHeader:
      return;
  }
}

}  // namespace airmast
