#pragma once
// The configuration record as a device keeps it: the 1052 bytes it reports
// and the manager sends back. The layout is the manager's own parsed form;
// this is what a device does with it: its factory values, the checks it runs
// on a record a manager sends, and what it takes from one.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "airmast/wire/ap_config_record.h"

namespace sim {

inline constexpr std::size_t kRecordSize = airmast::kApConfigRecordSize;
using ConfigRecord = std::array<std::uint8_t, kRecordSize>;

struct RecordIdentity {
  airmast::Ipv4Bytes address{};
  airmast::Ipv4Bytes subnet_mask{};
  airmast::Ipv4Bytes gateway{};
  airmast::MacBytes mac{};
  std::uint32_t ap_type = 1;  // 1 access point, 2 master bridge, 3 slave bridge
  std::string ssid;
  std::uint32_t channel = 6;
  std::uint16_t firmware_version = 0x0204;
  std::string description;
};

// A record as a device leaves the factory, with the given identity.
ConfigRecord default_record(const RecordIdentity& identity);

RecordIdentity read_identity(const ConfigRecord& r);
void write_network(ConfigRecord& r, const airmast::Ipv4Bytes& address, const airmast::Ipv4Bytes& mask,
                   const airmast::Ipv4Bytes& gateway);
void write_radio(ConfigRecord& r, std::string_view ssid, std::uint32_t channel);
void write_firmware_version(ConfigRecord& r, std::uint16_t version);

// Why a record sent by a manager is refused, or empty when it is acceptable.
std::string record_fault(std::span<const std::uint8_t> r);

// What a device keeps of an acceptable record a manager sent: everything
// but what only the device reports (its MAC address, hardware and firmware)
// and the manager's address, which is no setting.
ConfigRecord taken_record(const ConfigRecord& current, std::span<const std::uint8_t> sent);
// Whether the device must restart to take `next`: new network settings, a
// new SSID or a new channel.
bool needs_restart(const ConfigRecord& current, const ConfigRecord& next);

}  // namespace sim
