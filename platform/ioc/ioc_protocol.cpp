/*
 * Encodes and decodes the two message headers and the adapter list carried in a list reply, all
 * little-endian. Both parse functions first pass the whole datagram through `check_head`, which
 * checks sizes and fixed fields before any field is read. Only after that do they copy the fields
 * and the data out. `emit_adapters` and `parse_adapters` handle the list payload separately from
 * the header.
 */
#include "platform/ioc/ioc_protocol.h"

#include "platform/bytes/byte_order.h"

namespace platform::ioc {

namespace {

// Header fields common to both directions; the channel is little-endian.
constexpr std::size_t kMagicAt = 0, kKindAt = 4, kPadAt = 6;

// Checks in this order: enough bytes for the header, the magic, a kind from 1 to 3 with a zero
// pad, a length of at most `kMaxData`, and a total size that exactly equals header plus length.
// The length is the header's last field for both layouts: offset 12 in a request, 20 in a reply. A
// request announcing 5 bytes must be 21 bytes long, so 22 gives kLength.
std::optional<Refusal> check_head(std::span<const std::uint8_t> bytes, std::size_t header) {
  if (bytes.size() < header) return Refusal::kShort;
  if (get_le32(bytes, kMagicAt) != kMagic) return Refusal::kMagic;
  const auto kind = get_le16(bytes, kKindAt);
  if (kind < 1 || kind > 3 || get_le16(bytes, kPadAt) != 0) return Refusal::kKind;
  const auto length = get_le32(bytes, header - 4);
  if (length > kMaxData) return Refusal::kTooLong;
  if (bytes.size() != header + length) return Refusal::kLength;
  return std::nullopt;
}

}  // namespace

// The layout is magic at 0, kind at 4, pad at 6, code at 8, length at 12, and the data from 16.
// The data size is not checked against `kMaxData` here.
std::vector<std::uint8_t> emit(const Request& request) {
  std::vector<std::uint8_t> out;
  append_le32(out, kMagic);
  append_le16(out, static_cast<std::uint16_t>(request.kind));
  append_le16(out, 0);
  append_le32(out, request.code);
  append_le32(out, static_cast<std::uint32_t>(request.data.size()));
  out.insert(out.end(), request.data.begin(), request.data.end());
  return out;
}

std::vector<std::uint8_t> emit(const Reply& reply) {
  std::vector<std::uint8_t> out;
  append_le32(out, kMagic);
  append_le16(out, static_cast<std::uint16_t>(reply.kind));
  append_le16(out, 0);
  append_le32(out, reply.status);
  append_le32(out, reply.done);
  append_le32(out, reply.needed);
  append_le32(out, static_cast<std::uint32_t>(reply.data.size()));
  out.insert(out.end(), reply.data.begin(), reply.data.end());
  return out;
}

std::variant<Request, Refusal> parse_request(std::span<const std::uint8_t> bytes) {
  if (const auto refused = check_head(bytes, kRequestHeader)) return *refused;
  Request r;
  r.kind = static_cast<Kind>(get_le16(bytes, kKindAt));
  r.code = get_le32(bytes, 8);
  r.data.assign(bytes.begin() + kRequestHeader, bytes.end());
  return r;
}

std::variant<Reply, Refusal> parse_reply(std::span<const std::uint8_t> bytes) {
  if (const auto refused = check_head(bytes, kReplyHeader)) return *refused;
  Reply r;
  r.kind = static_cast<Kind>(get_le16(bytes, kKindAt));
  // Reply fields: status at 8, done at 12, needed at 16, length at 20, and the data from 24.
  r.status = get_le32(bytes, 8);
  r.done = get_le32(bytes, 12);
  r.needed = get_le32(bytes, 16);
  r.data.assign(bytes.begin() + kReplyHeader, bytes.end());
  return r;
}

// Each text is cut to `kMaxNameBytes`. The list stops before any text that would take the payload
// past `kMaxData`.
std::vector<std::uint8_t> emit_adapters(const std::vector<AdapterEntry>& adapters) {
  std::vector<std::uint8_t> out;
  for (const auto& a : adapters) {
    for (const std::string* text : {&a.name, &a.description, &a.parameters}) {
      const auto n = std::min(text->size(), kMaxNameBytes);
      if (out.size() + 2 + n > kMaxData) return out;  // the list ends where the message would overflow
      append_le16(out, static_cast<std::uint16_t>(n));
      out.insert(out.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  return out;
}

// Each entry needs all three texts. Empty input gives an empty list, and bytes left over that do
// not make a whole entry refuse the list. For example, 03 00 'e' 't' 'h' reads the name "eth", but
// the description's count is missing, so the result is nullopt. `at` never passes the size, so
// `bytes.size() - at` cannot wrap.
std::optional<std::vector<AdapterEntry>> parse_adapters(std::span<const std::uint8_t> bytes) {
  std::vector<AdapterEntry> adapters;
  std::size_t at = 0;
  auto text = [&](std::string& out) {
    if (bytes.size() - at < 2) return false;
    const auto n = get_le16(bytes, at);
    at += 2;
    if (n > kMaxNameBytes || bytes.size() - at < n) return false;
    out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  };
  while (at < bytes.size()) {
    AdapterEntry a;
    if (!text(a.name) || !text(a.description) || !text(a.parameters)) return std::nullopt;
    adapters.push_back(std::move(a));
  }
  return adapters;
}

}  // namespace platform::ioc
