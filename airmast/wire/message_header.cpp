/*
 * Names message codes and reads and writes the 8-byte frame header. Both lookups scan one table
 * linearly, so a code is known exactly when it appears there. The two ignored codes are therefore
 * known but have empty names. The header is four big-endian 16-bit words at offsets 0, 2, 4 and 6,
 * in the order type, length, checksum, flag.
 */
#include "airmast/wire/message_header.h"

#include "airmast/wire/wire.h"

namespace airmast {

namespace {

struct TypeName {
  std::uint16_t type;
  std::string_view name;
};

// Order does not matter because each lookup stops at the first equal code. A code must be listed
// here before is_known_message_type accepts it.
constexpr TypeName kTypes[] = {
    {MSG_CONNECT_REQ, "MSG_CONNECT_REQ"},
    {MSG_CONNECT_RSP, "MSG_CONNECT_RSP"},
    {MSG_LOGIN_REQ, "MSG_LOGIN_REQ"},
    {MSG_LOGIN_RSP, "MSG_LOGIN_RSP"},
    {MSG_CHANGE_PASSWORD_REQ, "MSG_CHANGE_PASSWORD_REQ"},
    {MSG_CHANGE_PASSWORD_RSP, "MSG_CHANGE_PASSWORD_RSP"},
    {MSG_SET_DEFAULTS_REQ, "MSG_SET_DEFAULTS_REQ"},
    {MSG_SET_DEFAULTS_RSP, "MSG_SET_DEFAULTS_RSP"},
    {MSG_RESET_REQ, "MSG_RESET_REQ"},
    {MSG_RESET_RSP, "MSG_RESET_RSP"},
    {MSG_DISCONNECT_REQ, "MSG_DISCONNECT_REQ"},
    {MSG_KEEPALIVE_REQ, "MSG_KEEPALIVE_REQ"},
    {MSG_KEEPALIVE_RSP, "MSG_KEEPALIVE_RSP"},
    {MSG_FW_START_REQ, "MSG_FW_START_REQ"},
    {MSG_FW_START_RSP, "MSG_FW_START_RSP"},
    {MSG_FW_BLOCK_REQ, "MSG_FW_BLOCK_REQ"},
    {MSG_FW_BLOCK_RSP, "MSG_FW_BLOCK_RSP"},
    {MSG_FW_STOP_REQ, "MSG_FW_STOP_REQ"},
    {MSG_FW_STOP_RSP, "MSG_FW_STOP_RSP"},
    {MSG_IGNORED_32, ""},
    {MSG_SEARCH_REQ, "MSG_SEARCH_REQ"},
    {MSG_SEARCH_RSP, "MSG_SEARCH_RSP"},
    {MSG_LOCAL_CONFIG_REQ, "MSG_LOCAL_CONFIG_REQ"},
    {MSG_IGNORED_44, ""},
    {MSG_LOCAL_CONFIG_RSP, "MSG_LOCAL_CONFIG_RSP"},
    {MSG_STATION_LIST_REQ, "MSG_STATION_LIST_REQ"},
    {MSG_STATION_LIST_RSP, "MSG_STATION_LIST_RSP"},
    {MSG_GET_CONFIG_REQ, "MSG_GET_CONFIG_REQ"},
    {MSG_GET_CONFIG_RSP, "MSG_GET_CONFIG_RSP"},
    {MSG_SET_CONFIG_REQ, "MSG_SET_CONFIG_REQ"},
    {MSG_SET_CONFIG_RSP, "MSG_SET_CONFIG_RSP"},
};

}  // namespace

bool is_known_message_type(std::uint16_t type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return true;
  }
  return false;
}

// Returns an empty view both for an absent code such as 3 and for the listed codes 32 and 44, so
// the name alone cannot tell these apart.
std::string_view message_type_name(std::uint16_t type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return entry.name;
  }
  return {};
}

std::optional<MessageHeader> MessageHeader::parse(std::span<const std::uint8_t> bytes) {
  // Bytes past the first eight are ignored, and length is not compared with what follows.
  if (bytes.size() < kHeaderSize) return std::nullopt;
  return MessageHeader{get_be16(bytes, 0), get_be16(bytes, 2), get_be16(bytes, 4), get_be16(bytes, 6)};
}

void MessageHeader::emit(std::span<std::uint8_t, kHeaderSize> out) const {
  put_be16(out, 0, type);
  put_be16(out, 2, length);
  put_be16(out, 4, checksum);
  put_be16(out, 6, flag);
}

}  // namespace airmast
