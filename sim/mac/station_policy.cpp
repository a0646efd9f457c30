/*
 * Turns a station's firmware records into configuration and WEP settings, and applies them to each
 * frame passing between driver and air. WEP settings are read from the records only when a frame
 * needs them, so a record the driver rewrites takes effect on the next frame. Transmit parses the
 * driver's buffer, numbers the frame, seals it with the default key unless the driver encrypts,
 * and counts it. Receive filters by address and encryption, opens WEP unless the driver decrypts,
 * and hands the frame to the firmware's receive buffers. The link methods write the association
 * records and queue link-status and scan information frames.
 */
#include "sim/mac/station_policy.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "platform/bytes/byte_order.h"
#include "sim/mac/ethernet.h"

namespace sim {

namespace {

// The record value of the scan mode that leaves scanning and joining to the
// host.
constexpr std::uint16_t kHostScanMode = 3;
// Port type that infrastructure() tests for, and the one assumed whenever the port-type record is
// missing or empty.
constexpr std::uint16_t kPortTypeInfrastructure = 1;
// Firmware port type of an IBSS the host joined or started.
constexpr std::uint16_t kPortTypeHostIbss = 4;
// WEP flags record bits.
constexpr std::uint16_t kWepOn = 0x0001;
// When set, unencrypted data frames are refused on receive.
constexpr std::uint16_t kWepExclude = 0x0002;
// When set, the firmware sends WEP-flagged frames as the driver built them, without sealing.
constexpr std::uint16_t kWepEncryptInDriver = 0x0010;
// When set, WEP-flagged frames reach the host still encrypted, with a receive status of 0.
constexpr std::uint16_t kWepDecryptInDriver = 0x0080;

// Each word becomes two bytes, so n words give 2n bytes; the record helpers below read text,
// addresses and keys from this form.
std::vector<std::uint8_t> bytes_of(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 2);
  for (std::uint16_t w : words) platform::append_le16(out, w);
  return out;
}

// An address as the three little-endian words of a record.
std::vector<std::uint16_t> words_of(const dot11::Address& address) {
  // Reads the address's six bytes as three 16-bit words at offsets 0, 2 and 4, the reverse of what
  // bytes_of produces.
  return {platform::get_le16(address, 0), platform::get_le16(address, 2), platform::get_le16(address, 4)};
}

// A counted text record: byte count, then the text; a count that claims more
// than the record holds is cut to what is there.
std::string text_of(const std::optional<std::vector<std::uint16_t>>& words) {
  // An absent or empty record gives the empty string, which also keeps bytes.size() - 2 below from
  // underflowing.
  if (!words || words->empty()) return {};
  const std::vector<std::uint8_t> bytes = bytes_of(*words);
  // The text is also capped at 32 bytes. For example, a 5-word record is 10 bytes, 8 of them after
  // the count word, so a count of 40 gives min(40, 32, 8) = 8 characters.
  const std::size_t count = std::min<std::size_t>({(*words)[0], 32, bytes.size() - 2});
  return std::string(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(count));
}

std::optional<dot11::Address> address_of(const std::optional<std::vector<std::uint16_t>>& words) {
  // Fewer than three words cannot hold six bytes, so such a record counts as no address; words
  // past the third are ignored.
  if (!words || words->size() < 3) return std::nullopt;
  const std::vector<std::uint8_t> bytes = bytes_of(*words);
  dot11::Address a{};
  std::copy_n(bytes.begin(), 6, a.begin());
  return a;
}

std::uint16_t word_of(const std::optional<std::vector<std::uint16_t>>& words, std::uint16_t fallback = 0) {
  // Only the first word is used; an absent or empty record gives the fallback.
  return words && !words->empty() ? (*words)[0] : fallback;
}

// RFC 1042 encapsulation is tested before bridge tunnel; any other body gets status 0.
std::uint16_t receive_status(std::span<const std::uint8_t> body) {
  if (starts_with_rfc1042(body)) return core::rx_status::kRfc1042;
  if (starts_with_bridge_tunnel(body)) return core::rx_status::kBridgeTunnel;
  return 0;
}

}  // namespace

bool StationConfig::infrastructure() const { return port_type == kPortTypeInfrastructure; }
bool StationConfig::host_ibss() const { return port_type == kPortTypeHostIbss; }

StationConfig read_station_config(const MacFirmware& firmware) {
  using namespace core::rid;
  StationConfig c;
  // Defaults when records are missing: infrastructure port type, channel 11, all-zero addresses
  // and no host scanning.
  c.port_type = word_of(firmware.record(kPortType), kPortTypeInfrastructure);
  c.desired_ssid = text_of(firmware.record(kDesiredSsid));
  c.own_ssid = text_of(firmware.record(kOwnSsid));
  c.channel = word_of(firmware.record(kOwnChannel), 11);
  c.address = address_of(firmware.record(kStationAddress)).value_or(dot11::Address{});
  c.ibss_bssid = address_of(firmware.record(kIbssBssid)).value_or(dot11::Address{});
  c.host_scan = word_of(firmware.record(kScanMode)) == kHostScanMode;
  return c;
}

StationWep read_station_wep(const MacFirmware& firmware) {
  using namespace core::rid;
  StationWep w;
  const std::uint16_t flags = word_of(firmware.record(kWepFlags));
  // Each flag is one bit of a single record, so a missing record leaves WEP off and all encryption
  // work in the firmware.
  w.on = flags & kWepOn;
  w.exclude_unencrypted = flags & kWepExclude;
  w.encrypt_in_driver = flags & kWepEncryptInDriver;
  w.decrypt_in_driver = flags & kWepDecryptInDriver;
  // Masked to 0–3 so it always names one of the four key slots.
  w.default_key = static_cast<std::uint8_t>(word_of(firmware.record(kDefaultKeyIndex)) & 3);
  for (int i = 0; i < 4; ++i) {
    auto words = firmware.record(core::rid::wep_key(i));
    // A slot with no record keeps its default value.
    if (!words) continue;
    // Three words hold a 5-byte key, seven a 13-byte one.
    const std::size_t length = words->size() <= 3 ? 5 : 13;
    std::vector<std::uint8_t> key = bytes_of(*words);
    // resize trims or zero-pads the record's bytes: three words (6 bytes) become a 5-byte key,
    // seven words (14 bytes) a 13-byte key, and two words are padded out to 5.
    key.resize(length, 0);
    w.keys[static_cast<std::size_t>(i)] = std::move(key);
  }
  return w;
}

StationPolicy::Transmitted StationPolicy::transmit(const TransmittedFrame& transmitted) {
  Transmitted out;
  // A disabled port drops the frame before parsing it, and the drop is counted as a transmit
  // discard.
  if (!firmware_.port_enabled()) {
    bump(stat::kTxDiscards);
    out.result = Transmit::PortDown;
    return out;
  }
  auto t = parse_transmit(transmitted.bytes);
  // Only data frames may be sent this way; a descriptor that fails to parse or names another frame
  // type is discarded as malformed.
  if (!t || (t->frame_control & dot11::fc::kTypeMask) != dot11::fc::kTypeData) {
    bump(stat::kTxDiscards);
    out.result = Transmit::Malformed;
    return out;
  }
  dot11::Frame& frame = out.frame;
  // The firmware sets duration 0 and its own sequence number in the top 12 bits, with fragment 0.
  // sequence_ goes up once for every frame that reaches this point; at 4096 the shift overflows 16
  // bits and the cast puts the field back at 0.
  frame = dot11::Frame{t->frame_control, 0, t->addr1, t->addr2, t->addr3,
                       static_cast<std::uint16_t>(sequence_++ << 4), std::move(t->payload)};
  if (frame.has(dot11::fc::kWep)) {
    const StationWep wep = read_station_wep(firmware_);
    // Without in-driver encryption the firmware seals what the driver gave it.
    if (!wep.encrypt_in_driver) {
      const std::vector<std::uint8_t>& key = wep.keys[wep.default_key];
      // A frame marked for WEP with no key in the default slot cannot be sealed, so it is
      // discarded as malformed and never sent in the clear.
      if (key.empty()) {
        bump(stat::kTxDiscards);
        out.result = Transmit::Malformed;
        return out;
      }
      frame.body = cipher_.seal(key, wep.default_key, iv_, frame.body);
    }
  }
  // The destination as the 802.11 header names it: the USB adapter's
  // frames leave the descriptor's Ethernet header empty.
  const bool group = dot11::is_group(frame.has(dot11::fc::kToDs) ? frame.addr3 : frame.addr1);
  bump(group ? stat::kTxMulticastFrames : stat::kTxUnicastFrames);
  // Octets count the body as sent, after any sealing, without the header.
  bump(group ? stat::kTxMulticastOctets : stat::kTxUnicastOctets, frame.body.size());
  return out;
}

StationPolicy::Receive StationPolicy::receive(const dot11::Frame& frame, const dot11::Address& own,
                                              const dot11::Address& destination, const dot11::Address& source) {
  // A disabled port hears nothing and counts nothing.
  if (!firmware_.port_enabled()) return Receive::Ignored;
  // Only frames to the station's own address or to a group address pass; all others are dropped
  // without counting.
  if (destination != own && !dot11::is_group(destination)) return Receive::Ignored;
  const StationWep wep = read_station_wep(firmware_);
  std::uint16_t status = 0;
  // The frame as the host gets it, when the firmware opened it.
  std::optional<dot11::Frame> opened;
  // Only data frames go through WEP handling and the unencrypted filter; other frames reach the
  // host unchanged with status 0.
  if (frame.is_data()) {
    if (frame.has(dot11::fc::kWep)) {
      if (!wep.decrypt_in_driver) {
        auto plain = cipher_.open(wep.keys, frame.body);
        // A body the cipher cannot open with the configured keys is dropped and counted as a WEP
        // discard.
        if (!plain) {
          bump(stat::kRxDiscardsWep);
          return Receive::WepFailure;
        }
        // The opened frame loses its WEP bit so the host sees plaintext, and the receive status is
        // taken from the plaintext body.
        opened = dot11::Frame{static_cast<std::uint16_t>(frame.frame_control & ~dot11::fc::kWep), frame.duration,
                              frame.addr1, frame.addr2, frame.addr3, frame.sequence, std::move(*plain)};
        status = receive_status(opened->body);
      }
    } else {
      // Refused without touching any counter.
      if (wep.exclude_unencrypted) return Receive::RefusedUnencrypted;
      status = receive_status(frame.body);
    }
  }
  const dot11::Frame& heard = opened ? *opened : frame;
  // When every receive buffer is in use, the frame is lost and counted as a no-buffer discard.
  if (!firmware_.deliver_frame(receive_buffer(status, heard, destination, source))) {
    bump(stat::kRxDiscardsNoBuffer);
    return Receive::NoBuffer;
  }
  // Only data frames are counted, split by whether the destination is a group address. Octets are
  // the delivered body: plaintext when opened here, ciphertext when the driver decrypts.
  if (heard.is_data()) {
    const bool group = dot11::is_group(destination);
    bump(group ? stat::kRxMulticastFrames : stat::kRxUnicastFrames);
    bump(group ? stat::kRxMulticastOctets : stat::kRxUnicastOctets, heard.body.size());
  }
  return Receive::Delivered;
}

bool StationPolicy::hears_beacons() const {
  // A missing port-type record counts as infrastructure, so beacons are heard only once the
  // host-IBSS port type is recorded and the port is enabled.
  return firmware_.port_enabled() && word_of(firmware_.record(core::rid::kPortType), kPortTypeInfrastructure) == kPortTypeHostIbss;
}

void StationPolicy::name_cell(const dot11::Address& bssid) {
  // Only the current BSSID changes; port status and channel stay as they were.
  firmware_.set_record(core::rid::kCurrentBssid, words_of(bssid));
}

void StationPolicy::joined_ibss(const dot11::Address& bssid, std::uint16_t channel) {
  using namespace core::rid;
  firmware_.set_record(kCurrentBssid, words_of(bssid));
  firmware_.set_record(kPortStatus, {core::port_status::kIbss});
  firmware_.set_record(kCurrentChannel, {channel});
}

void StationPolicy::associated(const dot11::Address& bssid, std::uint16_t channel, std::uint16_t signal,
                               std::uint16_t noise) {
  using namespace core::rid;
  firmware_.set_record(kCurrentBssid, words_of(bssid));
  firmware_.set_record(kPortStatus, {core::port_status::kAssociated});
  firmware_.set_record(kCurrentChannel, {channel});
  // The link-quality record holds the signal twice; the signal-level record holds noise first,
  // then signal.
  firmware_.set_record(kLinkQuality, {signal, signal});
  firmware_.set_record(kSignalLevel, {noise, signal});
}

void StationPolicy::searching() { firmware_.set_record(core::rid::kPortStatus, {core::port_status::kSearching}); }

bool StationPolicy::report_link(std::uint16_t code) {
  // Unlike report_scan, this sends whether or not the port is enabled.
  const std::uint16_t words[] = {code};
  return firmware_.deliver_information(core::info::kLinkStatus, words);
}

bool StationPolicy::report_scan(ScanFormat format, std::span<const ScanEntry> entries) {
  // A disabled port reports no scan and returns false without using an information buffer.
  if (!firmware_.port_enabled()) return false;
  const std::vector<std::uint16_t> words = scan_results_words(format, entries);
  // The basic format uses the plain scan-results type; every other format uses the type with
  // rates.
  const std::uint16_t type = format == ScanFormat::Basic ? core::info::kScanResults : core::info::kScanResultsWithRates;
  return firmware_.deliver_information(type, words);
}

void StationPolicy::bump(std::size_t counter, std::size_t amount) {
  // Counters are 16 bits and wrap: a counter at 65535 bumped by 2 stores 1.
  auto& c = firmware_.statistics()[counter];
  c = static_cast<std::uint16_t>(c + amount);
}

}  // namespace sim
