#pragma once
// A station firmware on the virtual clock with the air around it, driven the
// way a driver would: records written through the record window and the
// write command, frames put in transmit buffers and sent with the transmit
// command, received and information frames taken off the firmware.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"
#include "sim/air/air.h"
#include "sim/mac/firmware_frames.h"

namespace air_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

inline constexpr sim::dot11::Address kStation = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};

struct InfoFrame {
  std::uint16_t length = 0;
  std::uint16_t type = 0;
  std::vector<std::uint16_t> words;  // after the type word
};

struct AirFixture : ::testing::Test {
  platform::VirtualLoop loop;
  sim::MacFirmware fw{[this] { return loop.now(); }};
  sim::Air air{loop, fw};

  std::uint16_t run(std::uint16_t code, std::uint16_t p0 = 0) {
    fw.issue(code, p0, 0, 0);
    loop.advance(1ms);
    fw.busy();
    fw.acknowledge(core::ev::kCommandCompleted);
    return fw.status();
  }
  void write_record(const core::Record& record) {
    const Bytes bytes = record.emit();
    for (std::size_t i = 0; i < bytes.size(); ++i) fw.write_byte(record.id, static_cast<std::uint32_t>(i), bytes[i]);
    ASSERT_EQ(run(core::cmd::kWriteRecord, record.id) & core::kStatusFailureMask, 0);
  }
  // Infrastructure station of `ssid`, WEP flags as given, keys as given.
  void configure(std::string ssid, std::uint16_t wep_flags = 0, const std::vector<Bytes>& keys = {},
                 std::uint16_t port_type = 1) {
    write_record(core::word_record(core::rid::kPortType, port_type));
    write_record(core::ssid_record(core::rid::kDesiredSsid, ssid));
    write_record(core::ssid_record(core::rid::kOwnSsid, ssid));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      write_record(core::bytes_record(core::rid::wep_key(static_cast<int>(i)), keys[i]));
    }
    write_record(core::word_record(core::rid::kDefaultKeyIndex, 0));
    write_record(core::word_record(core::rid::kWepFlags, wep_flags));
  }
  void enable() { run(core::cmd::kEnable); }
  std::uint16_t allocate() {
    run(core::cmd::kAllocate, 1600);
    const std::uint16_t id = fw.allocation_buffer_id();
    fw.acknowledge(core::ev::kAllocation);
    return id;
  }
  // Puts `buffer` (descriptor and payload) in a transmit buffer and sends it.
  void transmit(const Bytes& buffer) {
    if (!tx_buffer) tx_buffer = allocate();
    const std::uint16_t id = *tx_buffer;
    for (std::size_t i = 0; i < buffer.size(); ++i) fw.write_byte(id, static_cast<std::uint32_t>(i), buffer[i]);
    run(core::cmd::kTransmit, id);
    fw.acknowledge(core::ev::kAllocation);
  }
  // A plain infrastructure data frame as the driver builds it.
  static Bytes descriptor_frame(const sim::EthernetFrame& eth, const sim::dot11::Address& bssid,
                                std::uint16_t frame_control = 0x0108) {
    const Bytes body = sim::llc_body(eth);
    Bytes b(core::frame_desc::kBytes + body.size(), 0);
    core::put_le16(b, 12, 0x0008);
    core::put_le16(b, 14, frame_control);
    std::copy(bssid.begin(), bssid.end(), b.begin() + 18);
    std::copy(eth.source.begin(), eth.source.end(), b.begin() + 24);
    std::copy(eth.destination.begin(), eth.destination.end(), b.begin() + 30);
    core::put_le16(b, 44, static_cast<std::uint16_t>(body.size()));
    std::copy(eth.destination.begin(), eth.destination.end(), b.begin() + 46);
    std::copy(eth.source.begin(), eth.source.end(), b.begin() + 52);
    b[58] = static_cast<std::uint8_t>(body.size() >> 8);
    b[59] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), b.begin() + core::frame_desc::kBytes);
    return b;
  }

  // Takes the next information frame off the firmware.
  std::optional<InfoFrame> next_info() {
    if (!(fw.event_status() & core::ev::kInformation)) return std::nullopt;
    const std::uint16_t id = fw.information_buffer_id();
    const Bytes b = fw.buffer(id);
    InfoFrame f;
    f.length = core::get_le16(b, 0);
    f.type = core::get_le16(b, 2);
    for (std::size_t i = 1; i < f.length && 2 + i * 2 + 1 < b.size(); ++i) f.words.push_back(core::get_le16(b, 2 + i * 2));
    fw.acknowledge(core::ev::kInformation);
    return f;
  }
  std::vector<std::uint16_t> link_codes() {
    std::vector<std::uint16_t> codes;
    while (auto f = next_info()) {
      if (f->type == core::info::kLinkStatus && !f->words.empty()) codes.push_back(f->words[0]);
    }
    return codes;
  }
  // Takes the next received frame (descriptor and payload) off the firmware.
  std::optional<Bytes> next_received() {
    if (!(fw.event_status() & core::ev::kReceive)) return std::nullopt;
    const Bytes b = fw.buffer(fw.receive_buffer_id());
    fw.acknowledge(core::ev::kReceive);
    const std::size_t length = core::get_le16(b, 44);
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(core::frame_desc::kBytes + length));
  }
  std::optional<std::uint16_t> tx_buffer;

  std::uint16_t record_word(std::uint16_t id) { return fw.record(id).value_or(std::vector<std::uint16_t>{0xDEAD})[0]; }
};

}  // namespace air_test
