/*
 * Encodes and decodes the byte layouts the simulated firmware exchanges with the driver.
 * parse_transmit reads the transmit descriptor and its payload out of a driver buffer.
 * receive_buffer builds a receive descriptor followed by an 802.11 body. scan_results_words lays
 * scan entries into a zeroed byte buffer and then repacks it as little-endian words. Descriptor
 * words are little-endian except the 802.3 length or type word, which is big-endian.
 */
#include "sim/mac/firmware_frames.h"

#include <algorithm>

#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

using platform::get_le16;
using platform::put_le16;
// Neither helper checks bounds, so the caller must pass an offset with six bytes of room after it.
dot11::Address address(std::span<const std::uint8_t> b, std::size_t at) {
  dot11::Address a{};
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), a.size(), a.begin());
  return a;
}
void put_address(std::span<std::uint8_t> b, std::size_t at, const dot11::Address& a) {
  std::copy(a.begin(), a.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The head of a scan results frame is three words counting its type word,
// so the frame's length word is 3 + entries × entry words.
constexpr std::size_t kScanHeadWordsAfterType = core::info::kScanHeadWords - 1;
// The rate list ends at a zero byte, so at most ten rates fit a basic entry.
constexpr std::size_t kEntryMaxRates = core::info::kScanEntryWords * 2 - core::scan_entry::kRates - 2;

}  // namespace

std::optional<StationTransmit> parse_transmit(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < core::frame_desc::kBytes) return std::nullopt;
  const std::size_t data_length = get_le16(buffer, core::frame_desc::kDataLength);
  // The subtraction cannot wrap because the buffer already holds a whole descriptor. Bytes past
  // the announced data length are ignored.
  if (data_length > buffer.size() - core::frame_desc::kBytes) return std::nullopt;
  StationTransmit t;
  t.frame_control = get_le16(buffer, core::frame_desc::kFrameControl);
  t.addr1 = address(buffer, core::frame_desc::kAddress1);
  t.addr2 = address(buffer, core::frame_desc::kAddress2);
  t.addr3 = address(buffer, core::frame_desc::kAddress3);
  t.destination = address(buffer, core::frame_desc::kDestination);
  t.source = address(buffer, core::frame_desc::kSource);
  t.length_field = platform::get_be16(buffer, core::frame_desc::kLengthOrType);
  t.payload.assign(buffer.begin() + core::frame_desc::kBytes,
                   buffer.begin() + static_cast<std::ptrdiff_t>(core::frame_desc::kBytes + data_length));
  return t;
}

std::vector<std::uint8_t> receive_buffer(std::uint16_t status, const dot11::Frame& frame,
                                         const dot11::Address& destination, const dot11::Address& source) {
  // The data length word is 16 bits, so a longer body is cut to 0xFFFF bytes. The buffer starts
  // zeroed, so descriptor fields not set below read 0.
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(frame.body.size(), 0xFFFF));
  std::vector<std::uint8_t> out(core::frame_desc::kBytes + length, 0);
  put_le16(out, core::frame_desc::kStatus, status);
  put_le16(out, core::frame_desc::kFrameControl, frame.frame_control);
  put_le16(out, core::frame_desc::kDuration, frame.duration);
  put_address(out, core::frame_desc::kAddress1, frame.addr1);
  put_address(out, core::frame_desc::kAddress2, frame.addr2);
  put_address(out, core::frame_desc::kAddress3, frame.addr3);
  put_le16(out, core::frame_desc::kSequenceControl, frame.sequence);
  put_le16(out, core::frame_desc::kDataLength, length);
  put_address(out, core::frame_desc::kDestination, destination);
  put_address(out, core::frame_desc::kSource, source);
  // Written high byte first, unlike the words above, and always the payload length, never a type.
  out[core::frame_desc::kLengthOrType] = static_cast<std::uint8_t>(length >> 8);
  out[core::frame_desc::kLengthOrType + 1] = static_cast<std::uint8_t>(length);
  std::copy_n(frame.body.begin(), length, out.begin() + core::frame_desc::kBytes);
  return out;
}

std::vector<std::uint16_t> scan_results_words(ScanFormat format, std::span<const ScanEntry> entries) {
  const std::size_t entry_bytes = scan_entry_words(format) * 2;
  // Every byte starts zero, which supplies the reason word, the padding after a short SSID and the
  // unused rate bytes.
  std::vector<std::uint8_t> bytes(kScanHeadWordsAfterType * 2 + entries.size() * entry_bytes, 0);
  // Head: a reason word (0, a requested scan) and the number of entries.
  put_le16(bytes, 2, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScanEntry& e = entries[i];
    std::span<std::uint8_t> b = std::span(bytes).subspan(kScanHeadWordsAfterType * 2 + i * entry_bytes, entry_bytes);
    using namespace core::scan_entry;
    put_le16(b, kChannel, e.channel);
    put_le16(b, kNoise, e.noise);
    put_le16(b, kSignal, e.signal);
    put_address(b, kBssid, e.bssid);
    put_le16(b, kBeaconInterval, e.beacon_interval);
    put_le16(b, kCapability, e.capability);
    const std::size_t ssid_length = std::min(e.ssid.size(), kSsidMax);
    put_le16(b, kSsidLength, static_cast<std::uint16_t>(ssid_length));
    std::copy_n(e.ssid.begin(), ssid_length, b.begin() + kSsid);
    // Rates are limited by the basic entry size in both formats, which keeps the list and one byte
    // after it inside the basic entry.
    const std::size_t rates = std::min(e.rates.size(), kEntryMaxRates);
    std::copy_n(e.rates.begin(), rates, b.begin() + kRates);
    // Only the longer format has room for the ATIM window.
    if (format == ScanFormat::WithRates) put_le16(b, kAtimWindow, e.atim_window);
  }
  // The head and every entry are whole words, so the byte count is even and the repacking loses
  // nothing.
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = get_le16(bytes, i * 2);
  return words;
}

}  // namespace sim
