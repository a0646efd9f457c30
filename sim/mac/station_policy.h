#pragma once
// What a station's firmware does with the air: the configuration and WEP
// settings it reads from its records, the receive filter (its own address,
// WEP opened unless the driver decrypts, unencrypted frames excluded, the
// receive status, the frame put in a receive buffer, the statistics), the
// transmit side (the descriptor parsed, the frame sealed unless the driver
// encrypts, the statistics), and what it records and reports as it joins a
// network: the association records and the link status and scan results
// information frames.
//
// Which frames reach the station is the air's business; what the station
// makes of them is decided here. Whatever the driver wrote is untrusted.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/mac/dot11.h"
#include "sim/mac/firmware_frames.h"
#include "sim/mac/frame_cipher.h"
#include "sim/mac/mac_firmware.h"

namespace sim {

// Statistics counters the firmware keeps (indices into its 32 counters).
namespace stat {
inline constexpr std::size_t kTxUnicastFrames = 0;
inline constexpr std::size_t kTxMulticastFrames = 1;
inline constexpr std::size_t kTxUnicastOctets = 3;
inline constexpr std::size_t kTxMulticastOctets = 4;
inline constexpr std::size_t kTxDiscards = 9;
inline constexpr std::size_t kRxUnicastFrames = 10;
inline constexpr std::size_t kRxMulticastFrames = 11;
inline constexpr std::size_t kRxUnicastOctets = 13;
inline constexpr std::size_t kRxMulticastOctets = 14;
inline constexpr std::size_t kRxDiscardsNoBuffer = 16;
inline constexpr std::size_t kRxDiscardsWep = 18;
}  // namespace stat

// What the station's firmware was told, read from its records.
struct StationConfig {
  std::uint16_t port_type = 1;
  std::string desired_ssid;
  std::string own_ssid;
  std::uint16_t channel = 0;
  dot11::Address address{};
  dot11::Address ibss_bssid{};
  bool host_scan = false;

  bool infrastructure() const;
  // An IBSS whose BSSID the host chose (and whose peers it learns from
  // their beacons).
  bool host_ibss() const;
};

struct StationWep {
  bool on = false;
  bool exclude_unencrypted = false;
  bool encrypt_in_driver = false;
  bool decrypt_in_driver = false;
  std::uint8_t default_key = 0;
  WepKeyList keys;
};

StationConfig read_station_config(const MacFirmware& firmware);
StationWep read_station_wep(const MacFirmware& firmware);

class StationPolicy {
 public:
  enum class Transmit { Sent, PortDown, Malformed };
  struct Transmitted {
    Transmit result = Transmit::Sent;
    dot11::Frame frame;  // as it goes on the air, when sent
  };
  enum class Receive { Delivered, Ignored, WepFailure, RefusedUnencrypted, NoBuffer };

  StationPolicy(MacFirmware& firmware, FrameCipher& cipher) : firmware_(firmware), cipher_(cipher) {}

  MacFirmware& firmware() { return firmware_; }
  const MacFirmware& firmware() const { return firmware_; }

  // A frame the driver handed over, as the firmware puts it on the air.
  Transmitted transmit(const TransmittedFrame& transmitted);
  // A frame the station hears, to `destination` from `source` as its
  // receive descriptor names them; `own` is the station's address.
  Receive receive(const dot11::Frame& frame, const dot11::Address& own, const dot11::Address& destination,
                  const dot11::Address& source);
  // Whether beacons reach the host: only in a cell the host runs.
  bool hears_beacons() const;

  // ---- what the firmware records and reports as its link changes
  void name_cell(const dot11::Address& bssid);
  void joined_ibss(const dot11::Address& bssid, std::uint16_t channel);
  void associated(const dot11::Address& bssid, std::uint16_t channel, std::uint16_t signal, std::uint16_t noise);
  void searching();
  // False when no information buffer was free.
  bool report_link(std::uint16_t code);
  bool report_scan(ScanFormat format, std::span<const ScanEntry> entries);

 private:
  void bump(std::size_t counter, std::size_t amount = 1);

  MacFirmware& firmware_;
  FrameCipher& cipher_;
  std::uint32_t iv_ = 0x00C000;
  std::uint16_t sequence_ = 0;
};

}  // namespace sim
