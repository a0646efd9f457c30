#pragma once
// The frame header of the manager's protocol with access points and bridges:
// four big-endian words (type, payload length, checksum, flag) in front of at
// most MSG_LEN payload bytes, carried in UDP datagrams to port 8651.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace airmast {

inline constexpr std::uint16_t kAccessPointPort = 8651;
inline constexpr std::uint16_t MSG_LEN = 1300;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxFrameSize = kHeaderSize + MSG_LEN;

// Requests have odd codes; the reply to request N is N + 1.
inline constexpr std::uint16_t MSG_CONNECT_REQ = 1;
inline constexpr std::uint16_t MSG_CONNECT_RSP = 2;
inline constexpr std::uint16_t MSG_LOGIN_REQ = 5;
inline constexpr std::uint16_t MSG_LOGIN_RSP = 6;
inline constexpr std::uint16_t MSG_CHANGE_PASSWORD_REQ = 7;
inline constexpr std::uint16_t MSG_CHANGE_PASSWORD_RSP = 8;
inline constexpr std::uint16_t MSG_SET_DEFAULTS_REQ = 9;
inline constexpr std::uint16_t MSG_SET_DEFAULTS_RSP = 10;
inline constexpr std::uint16_t MSG_RESET_REQ = 11;
inline constexpr std::uint16_t MSG_RESET_RSP = 12;
inline constexpr std::uint16_t MSG_DISCONNECT_REQ = 21;
inline constexpr std::uint16_t MSG_KEEPALIVE_REQ = 23;
inline constexpr std::uint16_t MSG_KEEPALIVE_RSP = 24;
inline constexpr std::uint16_t MSG_FW_START_REQ = 25;
inline constexpr std::uint16_t MSG_FW_START_RSP = 26;
inline constexpr std::uint16_t MSG_FW_BLOCK_REQ = 27;
inline constexpr std::uint16_t MSG_FW_BLOCK_RSP = 28;
inline constexpr std::uint16_t MSG_FW_STOP_REQ = 29;
inline constexpr std::uint16_t MSG_FW_STOP_RSP = 30;
// Sent by some device firmware; the manager accepts and ignores it.
inline constexpr std::uint16_t MSG_IGNORED_32 = 32;
inline constexpr std::uint16_t MSG_SEARCH_REQ = 41;
inline constexpr std::uint16_t MSG_SEARCH_RSP = 42;
inline constexpr std::uint16_t MSG_LOCAL_CONFIG_REQ = 43;
// Likewise accepted and ignored.
inline constexpr std::uint16_t MSG_IGNORED_44 = 44;
inline constexpr std::uint16_t MSG_LOCAL_CONFIG_RSP = 46;
inline constexpr std::uint16_t MSG_STATION_LIST_REQ = 47;
inline constexpr std::uint16_t MSG_STATION_LIST_RSP = 48;
inline constexpr std::uint16_t MSG_GET_CONFIG_REQ = 51;
inline constexpr std::uint16_t MSG_GET_CONFIG_RSP = 52;
inline constexpr std::uint16_t MSG_SET_CONFIG_REQ = 53;
inline constexpr std::uint16_t MSG_SET_CONFIG_RSP = 54;

// True for every code of the message table, requests and replies alike.
bool is_known_message_type(std::uint16_t type);
// "MSG_CONNECT_REQ" and so on; empty for codes without a name.
std::string_view message_type_name(std::uint16_t type);

struct MessageHeader {
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t checksum = 0;
  std::uint16_t flag = 1;

  // Needs kHeaderSize bytes; nothing when fewer arrived.
  static std::optional<MessageHeader> parse(std::span<const std::uint8_t> bytes);
  void emit(std::span<std::uint8_t, kHeaderSize> out) const;

  friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

}  // namespace airmast
