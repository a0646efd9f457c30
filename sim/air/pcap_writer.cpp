#include "sim/air/pcap_writer.h"

#include <algorithm>
#include <array>

#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

// The format is defined little-endian here whatever the host is; readers
// tell the byte order from the magic number.
using platform::put_le16;
using platform::put_le32;

}  // namespace

PcapWriter::PcapWriter(const std::string& path, std::uint32_t start_seconds)
    : PcapWriter(std::fopen(path.c_str(), "wb"), start_seconds) {}

PcapWriter::PcapWriter(std::FILE* stream, std::uint32_t start_seconds) : file_(stream), start_seconds_(start_seconds) {
  if (!file_) return;
  std::array<std::uint8_t, kPcapFileHeaderBytes> header{};
  put_le32(header, 0, kPcapMagic);
  put_le16(header, 4, 2);  // version 2.4
  put_le16(header, 6, 4);
  // Zone and accuracy stay 0.
  put_le32(header, 16, kPcapSnapLength);
  put_le32(header, 20, kLinkTypeIeee80211);
  put(header);
}

bool PcapWriter::put(std::span<const std::uint8_t> bytes) {
  if (!ok()) return false;
  // An empty frame has no data pointer to hand to fwrite.
  if (bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) failed_ = true;
  return !failed_;
}

bool PcapWriter::write(platform::TimePoint at, std::span<const std::uint8_t> frame) {
  if (!ok()) return false;
  const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(at.count(), 0));
  const std::size_t kept = std::min<std::size_t>(frame.size(), kPcapSnapLength);
  std::array<std::uint8_t, kPcapRecordHeaderBytes> header{};
  put_le32(header, 0, static_cast<std::uint32_t>(start_seconds_ + micros / 1000000));
  put_le32(header, 4, static_cast<std::uint32_t>(micros % 1000000));
  put_le32(header, 8, static_cast<std::uint32_t>(kept));
  put_le32(header, 12, static_cast<std::uint32_t>(frame.size()));
  if (!put(header) || !put(frame.first(kept))) return false;
  ++frames_;
  return true;
}

bool PcapWriter::flush() { return ok() && std::fflush(file_.get()) == 0; }

}  // namespace sim
