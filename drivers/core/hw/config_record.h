#pragma once
// The configuration record, the firmware's unit of configuration:
//   u16 length  - 16-bit words that follow it, the record id included
//   u16 id      - 0xFCxx configuration, 0xFDxx information, 0xFFFE/0xFFFF identity
//   data        - (length - 1) words
// all little-endian. A one-word value therefore has length 2, a 6-byte address
// length 4, a text of up to 32 bytes length 18 (byte count and 32 bytes).
//
// RecordView reads records that come from outside (the controller, a private
// request); Record builds the ones the driver writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/byte_order.h"

namespace core {

inline constexpr std::size_t kRecordHeaderBytes = 4;
// Counted texts (SSID, station name): u16 byte count and 32 bytes.
inline constexpr std::size_t kRecordTextMax = 32;

// Size in bytes of a record whose length field is `length`.
constexpr std::size_t record_size(std::uint16_t length) { return std::size_t{length} * 2 + 2; }

using platform::get_le16;
using platform::put_le16;

class RecordView {
 public:
  // A view when `bytes` holds a header with a non-zero length and all the
  // words that length promises; bytes beyond the record are ignored.
  static std::optional<RecordView> parse(std::span<const std::uint8_t> bytes);

  std::uint16_t length() const { return get_le16(bytes_, 0); }
  std::uint16_t id() const { return get_le16(bytes_, 2); }
  std::size_t data_words() const { return length() - 1u; }
  // Data word `i`, or nothing when the record is shorter.
  std::optional<std::uint16_t> word(std::size_t i) const;
  std::span<const std::uint8_t> data() const { return bytes_.subspan(kRecordHeaderBytes); }
  // The whole record, header included.
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  explicit RecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes_;
};

struct Record {
  std::uint16_t id = 0;
  std::vector<std::uint16_t> data;

  std::uint16_t length() const { return static_cast<std::uint16_t>(data.size() + 1); }
  std::size_t size() const { return record_size(length()); }
  std::vector<std::uint8_t> emit() const;
  static std::optional<Record> parse(std::span<const std::uint8_t> bytes);
  // The data words as bytes, low byte first.
  std::vector<std::uint8_t> data_bytes() const;
};

// A record of one data word (length 2).
Record word_record(std::uint16_t id, std::uint16_t value);
// A record carrying `bytes`, an odd last byte padded with 0 (a 6-byte
// address gives length 4, a 13-byte key length 8).
Record bytes_record(std::uint16_t id, std::span<const std::uint8_t> bytes);
// A counted text: byte count (at most 32) and 32 bytes, longer texts cut.
Record text_record(std::uint16_t id, std::string_view text);
// A counted text for the desired or own SSID: "ANY" in any letter case asks
// for any network and goes out as an empty text.
Record ssid_record(std::uint16_t id, std::string_view ssid);

// The bytes of `words`, low byte first.
std::vector<std::uint8_t> words_to_bytes(std::span<const std::uint16_t> words);

}  // namespace core
