#include "drivers/core/hw/config_record.h"

#include <algorithm>
#include <cctype>

namespace core {

std::optional<RecordView> RecordView::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kRecordHeaderBytes) return std::nullopt;
  const std::uint16_t length = get_le16(bytes, 0);
  if (length == 0) return std::nullopt;
  const std::size_t size = record_size(length);
  if (bytes.size() < size) return std::nullopt;
  return RecordView(bytes.first(size));
}

std::optional<std::uint16_t> RecordView::word(std::size_t i) const {
  if (i >= data_words()) return std::nullopt;
  return get_le16(bytes_, kRecordHeaderBytes + i * 2);
}

std::vector<std::uint8_t> Record::emit() const {
  std::vector<std::uint8_t> out(size());
  put_le16(out, 0, length());
  put_le16(out, 2, id);
  for (std::size_t i = 0; i < data.size(); ++i) put_le16(out, kRecordHeaderBytes + i * 2, data[i]);
  return out;
}

std::optional<Record> Record::parse(std::span<const std::uint8_t> bytes) {
  auto view = RecordView::parse(bytes);
  if (!view) return std::nullopt;
  Record r;
  r.id = view->id();
  r.data.resize(view->data_words());
  for (std::size_t i = 0; i < r.data.size(); ++i) r.data[i] = *view->word(i);
  return r;
}

std::vector<std::uint8_t> Record::data_bytes() const { return words_to_bytes(data); }

std::vector<std::uint8_t> words_to_bytes(std::span<const std::uint16_t> words) {
  std::vector<std::uint8_t> out(words.size() * 2);
  for (std::size_t i = 0; i < words.size(); ++i) put_le16(out, i * 2, words[i]);
  return out;
}

Record word_record(std::uint16_t id, std::uint16_t value) { return Record{id, {value}}; }

Record bytes_record(std::uint16_t id, std::span<const std::uint8_t> bytes) {
  Record r{id, std::vector<std::uint16_t>((bytes.size() + 1) / 2, 0)};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    r.data[i / 2] = static_cast<std::uint16_t>(r.data[i / 2] | (bytes[i] << ((i % 2) * 8)));
  }
  return r;
}

Record text_record(std::uint16_t id, std::string_view text) {
  const std::size_t count = std::min(text.size(), kRecordTextMax);
  std::vector<std::uint8_t> bytes(2 + kRecordTextMax, 0);
  put_le16(bytes, 0, static_cast<std::uint16_t>(count));
  std::copy_n(text.begin(), count, bytes.begin() + 2);
  return bytes_record(id, bytes);
}

Record ssid_record(std::uint16_t id, std::string_view ssid) {
  const bool any = ssid.size() == 3 && std::equal(ssid.begin(), ssid.end(), "ANY", [](char a, char b) {
                     return std::toupper(static_cast<unsigned char>(a)) == b;
                   });
  return text_record(id, any ? std::string_view{} : ssid);
}

}  // namespace core
