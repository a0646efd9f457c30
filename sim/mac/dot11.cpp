/*
 * Reads and writes 802.11 management frames for the simulator. Frame::parse splits raw bytes into
 * the fixed header (frame control, duration, three addresses, sequence, all 16-bit fields
 * little-endian) and keeps whatever follows as the body; Frame::emit lays the same fields out
 * again in the same order. The body builders produce the fixed fields and information elements of
 * beacon, authentication, association and reason-code frames, and address_text prints an address
 * as lowercase colon-separated hex.
 */
#include "sim/mac/dot11.h"

#include <algorithm>
#include <cstdio>

#include "platform/bytes/byte_order.h"

namespace sim::dot11 {

namespace {

using platform::append_le16;
using platform::get_le16;
// Copies six bytes starting at the given offset without checking length; parse only calls it after
// confirming the whole header is present.
Address address_at(std::span<const std::uint8_t> b, std::size_t at) {
  Address a{};
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), a.size(), a.begin());
  return a;
}
// Writes one information element as ID, length, data; data beyond 255 bytes is dropped because the
// length must fit in one byte.
void push_element(std::vector<std::uint8_t>& out, std::uint8_t id, std::span<const std::uint8_t> data) {
  const std::size_t n = std::min<std::size_t>(data.size(), 255);
  out.push_back(id);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}
void push_ssid(std::vector<std::uint8_t>& out, std::string_view ssid) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(ssid.data());
  // An SSID element carries at most 32 bytes, so longer names are cut to their first 32.
  push_element(out, 0, std::span(p, std::min<std::size_t>(ssid.size(), 32)));
}
// The supported-rates element holds at most eight rates.
void push_rates(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> rates) {
  push_element(out, 1, rates.first(std::min<std::size_t>(rates.size(), 8)));
}

}  // namespace

std::optional<Frame> Frame::parse(std::span<const std::uint8_t> bytes) {
  // The header fields end at offset 24 (sequence at 22 plus two bytes), so shorter input is
  // rejected before any field is read.
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  Frame f;
  f.frame_control = get_le16(bytes, 0);
  f.duration = get_le16(bytes, 2);
  f.addr1 = address_at(bytes, 4);
  f.addr2 = address_at(bytes, 10);
  f.addr3 = address_at(bytes, 16);
  f.sequence = get_le16(bytes, 22);
  // Everything after the header, including any trailing checksum, is kept as the body.
  f.body.assign(bytes.begin() + kHeaderBytes, bytes.end());
  return f;
}

std::vector<std::uint8_t> Frame::emit() const {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + body.size());
  append_le16(out, frame_control);
  append_le16(out, duration);
  out.insert(out.end(), addr1.begin(), addr1.end());
  out.insert(out.end(), addr2.begin(), addr2.end());
  out.insert(out.end(), addr3.begin(), addr3.end());
  append_le16(out, sequence);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> beacon_body(const BeaconInfo& info) {
  std::vector<std::uint8_t> out;
  // The 64-bit timestamp is written one byte at a time, lowest byte first.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(info.timestamp_us >> (8 * i)));
  append_le16(out, info.interval_tu);
  append_le16(out, info.capability);
  push_ssid(out, info.ssid);
  push_rates(out, info.rates);
  const std::uint8_t channel[] = {info.channel};
  // Element 3 carries the current channel.
  push_element(out, 3, channel);
  if (info.capability & cap::kIbss) {
    const std::uint8_t atim[] = {0, 0};
    // Only when the capability has the IBSS bit does the beacon carry element 6, here with an ATIM
    // window of zero.
    push_element(out, 6, atim);
  }
  return out;
}

std::vector<std::uint8_t> authentication_body(std::uint16_t sequence, std::uint16_t status) {
  std::vector<std::uint8_t> out;
  // Authentication algorithm 0 (open system), followed by the transaction sequence number and
  // status code.
  append_le16(out, 0);
  append_le16(out, sequence);
  append_le16(out, status);
  return out;
}

std::vector<std::uint8_t> association_request_body(std::uint16_t capability, std::string_view ssid,
                                                   std::span<const std::uint8_t> rates) {
  std::vector<std::uint8_t> out;
  append_le16(out, capability);
  append_le16(out, 3);  // listen interval
  push_ssid(out, ssid);
  push_rates(out, rates);
  return out;
}

std::vector<std::uint8_t> association_response_body(std::uint16_t capability, std::uint16_t status,
                                                    std::uint16_t association_id,
                                                    std::span<const std::uint8_t> rates) {
  std::vector<std::uint8_t> out;
  append_le16(out, capability);
  append_le16(out, status);
  // Sets the top two bits of the association ID, which 802.11 requires in this field; for example
  // ID 1 is sent as 0xC001.
  append_le16(out, static_cast<std::uint16_t>(association_id | 0xC000));
  push_rates(out, rates);
  return out;
}

std::vector<std::uint8_t> reason_body(std::uint16_t reason) {
  std::vector<std::uint8_t> out;
  append_le16(out, reason);
  return out;
}

std::string address_text(const Address& a) {
  // Six two-digit groups and five colons take 17 characters, plus one for the terminating null.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

}  // namespace sim::dot11
