#pragma once
// The manager's end of the protocol: one datagram socket aimed at one device
// (or at the own network's broadcast address for a search), the request
// builders with their failure messages, and the receive path that checks each
// datagram and hands good frames to the main dialog.
//
// It sends and receives only. Waiting for replies, retries and what a reply
// does to the session are the main dialog's.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "airmast/wire/address_text.h"
#include "airmast/wire/message_header.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/own_address.h"
#include "platform/ui/message_box.h"

namespace airmast {

inline constexpr std::size_t kConfigRecordSize = 1052;

// A received frame: header words in host order, the payload as received.
// The payload is valid only during the call that hands it over; each
// datagram has a buffer of its own, so a nested wait in that call that
// receives the next one does not change it.
struct DecodedFrame {
  MessageHeader header;
  std::span<const std::uint8_t> payload;
};

// The main dialog's side of the receive path.
class FrameReceiver {
 public:
  virtual ~FrameReceiver() = default;
  // Any datagram with a whole header, before it is checked: the device is
  // alive even when what it sent is refused.
  virtual void frame_arrived() = 0;
  // A frame that passed the length and checksum checks and whose type is in
  // the message table (requests and the ignored codes 32 and 44 included).
  virtual void frame_received(const DecodedFrame& frame) = 0;
};

// "Invalid Client IP Setting (Debug Code N)" for a request type.
std::string send_failure_text(std::uint16_t request_type);

class ManagerSocket {
 public:
  ManagerSocket(platform::DatagramSocket& socket, const platform::OwnAddress& own_address,
                platform::MessageBox& boxes);
  ManagerSocket(const ManagerSocket&) = delete;
  ManagerSocket& operator=(const ManagerSocket&) = delete;

  // Stores the host and aims at port 8651.
  void set_target(std::string host);
  const std::string& target_host() const { return target_host_; }
  std::uint16_t target_port() const { return target_port_; }
  void set_owner(FrameReceiver* owner) { owner_ = owner; }
  // The caption of the message boxes this socket shows (it follows the
  // program's access point or bridge wording).
  void set_caption(std::string caption) { caption_ = std::move(caption); }
  // Set by a connect or search request that went out, cleared on close.
  bool is_open() const { return open_; }

  // Create a fresh socket and send the request; the number of bytes sent, or
  // negative after "Invalid Client IP Setting (Debug Code 1)" (41 for the
  // search) with the socket closed again. The search socket may broadcast.
  long open_and_send_connect();
  long open_and_send_search();
  // Only while open: tell the device, then close (the send's result does not
  // matter, the device lets the session go on its own too).
  void send_disconnect_and_close();

  // Frame, checksum and send to the target. The header's length is taken
  // from the payload and its checksum is set. Negative on failure; a payload
  // above MSG_LEN shows "Message length limited to MSG_LEN" and sends nothing.
  long send_frame(MessageHeader& header, std::span<const std::uint8_t> payload);

  // The request builders. Each returns whether the request went out and shows
  // its "Invalid Client IP Setting (Debug Code N)" box (stop icon) when not.
  bool send_login(std::span<const std::uint8_t, 46> payload);
  bool send_change_password(std::span<const std::uint8_t, 88> payload);
  bool send_set_defaults();
  bool send_reset();
  // Sent only while open; false without a box otherwise.
  bool send_keepalive();
  bool send_fw_start();
  bool send_fw_block(std::span<const std::uint8_t> payload);
  // No box: the firmware page tries again and shows the failure itself.
  bool send_fw_stop();
  bool send_local_config(std::span<const std::uint8_t, 116> payload);
  bool send_station_list();
  bool send_get_config();
  bool send_set_config(std::span<const std::uint8_t, kConfigRecordSize> payload);

  // The platform's readable notification: receive one datagram, check it and
  // deliver it. Only the target may answer: a datagram from any other address
  // is dropped unseen. While aimed at a broadcast address, any sender on that
  // /24 may answer, and search and local configuration replies come from
  // anywhere, since a device of another network plugged into ours answers
  // those with its own address. Refusals show "Invalid Message Length (msglen = %d)",
  // "Invalid Message CHKSUM rx = %x, ck = %x" or "Received unknown message
  // (id = %d) from Access Point)"; a datagram that is shorter than its header
  // says is dropped without a box.
  void on_readable();

 private:
  long open_and_send(std::uint16_t type, std::span<const std::uint8_t> payload, bool broadcast);
  bool send_request(std::uint16_t type, std::span<const std::uint8_t> payload, bool show_failure = true);
  bool sender_accepted(const platform::Endpoint& from, std::uint16_t type) const;
  Ipv4Bytes own_address_bytes() const;
  void show(const std::string& text, platform::MessageIcon icon);

  platform::DatagramSocket& socket_;
  const platform::OwnAddress& own_address_;
  platform::MessageBox& boxes_;
  FrameReceiver* owner_ = nullptr;
  std::string target_host_;
  std::uint16_t target_port_ = kAccessPointPort;
  std::string caption_ = "Airmast";
  bool open_ = false;
  bool broadcast_ = false;
};

}  // namespace airmast
