#pragma once
// The messages between KORALIOC and the driver host, one datagram each on a
// local sequenced-packet socket. Everything in them comes from another
// process: lengths are checked before any field is read, and a message that
// does not add up is refused as a whole.
//
//   request: u32 magic, u16 kind, u16 0, u32 code, u32 length, `length` bytes
//   reply:   u32 magic, u16 kind, u16 0, u32 status, u32 done, u32 needed,
//            u32 length, `length` bytes
//
// Kinds: kList (no data; the reply lists the running adapters), kOpen (the
// adapter name; the reply's status says whether it runs), kRequest (a
// private request: its code and buffer; the reply carries the buffer as the
// driver left it). All numbers little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform::ioc {

inline constexpr std::uint32_t kMagic = 0x434F494B;  // "KIOC"
inline constexpr std::size_t kRequestHeader = 16;
inline constexpr std::size_t kReplyHeader = 24;
// The largest buffer of any private request: a memory block (u32 address,
// u16 byte count, up to 65535 bytes). Anything longer is refused.
inline constexpr std::size_t kMaxData = 6 + 65535;
inline constexpr std::size_t kMaxNameBytes = 259;

enum class Kind : std::uint16_t { kList = 1, kOpen = 2, kRequest = 3 };

struct Request {
  Kind kind = Kind::kList;
  std::uint32_t code = 0;
  std::vector<std::uint8_t> data;
};

struct Reply {
  Kind kind = Kind::kList;
  std::uint32_t status = 0;
  std::uint32_t done = 0;
  std::uint32_t needed = 0;
  std::vector<std::uint8_t> data;
};

struct AdapterEntry {
  std::string name;
  std::string description;
  std::string parameters;  // parameters key under HKEY_LOCAL_MACHINE
  bool operator==(const AdapterEntry&) const = default;
};

// Why a message was refused.
enum class Refusal { kShort, kMagic, kKind, kLength, kTooLong };

std::vector<std::uint8_t> emit(const Request& request);
std::vector<std::uint8_t> emit(const Reply& reply);
std::variant<Request, Refusal> parse_request(std::span<const std::uint8_t> bytes);
std::variant<Reply, Refusal> parse_reply(std::span<const std::uint8_t> bytes);

// A list reply's data: per adapter three texts, each a u16 byte count and
// its bytes.
std::vector<std::uint8_t> emit_adapters(const std::vector<AdapterEntry>& adapters);
std::optional<std::vector<AdapterEntry>> parse_adapters(std::span<const std::uint8_t> bytes);

}  // namespace platform::ioc
