#pragma once
// The configuration record as a device keeps it: 1052 bytes, numbers in
// network order. The emulated devices read and write only the fields they
// act on; the rest travels back and forth as the manager left it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "airmast/session/address_text.h"

namespace sim {

inline constexpr std::size_t kRecordSize = 1052;
using ConfigRecord = std::array<std::uint8_t, kRecordSize>;

// Offsets of the fields a device reports or acts on.
namespace record {
inline constexpr std::size_t kManagerAddress = 0x000;
inline constexpr std::size_t kSsidLength = 0x004;
inline constexpr std::size_t kSsid = 0x006;
inline constexpr std::size_t kSsidWidth = 40;
inline constexpr std::size_t kChannel = 0x030;
inline constexpr std::size_t kApType = 0x034;
inline constexpr std::size_t kHardwareVersion = 0x03C;
inline constexpr std::size_t kAddress = 0x03E;
inline constexpr std::size_t kSubnetMask = 0x042;
inline constexpr std::size_t kGateway = 0x046;
inline constexpr std::size_t kMac = 0x04A;
inline constexpr std::size_t kPrivacyInvoked = 0x050;
inline constexpr std::size_t kWepDefaultKey = 0x052;
inline constexpr std::size_t kPorM = 0x056;
inline constexpr std::size_t kPassphraseLength = 0x058;
inline constexpr std::size_t kPassphrase = 0x05A;
inline constexpr std::size_t kKey1Length = 0x082;  // four keys of 2 + 40 bytes
inline constexpr std::size_t kKeyStride = 42;
inline constexpr std::size_t kFirmwareDate = 0x13E;
inline constexpr std::size_t kFirmwareVersion = 0x14E;
inline constexpr std::size_t kFirmwareNameLength = 0x150;
inline constexpr std::size_t kFirmwareName = 0x152;
inline constexpr std::size_t kLeaseDuration = 0x1A4;
inline constexpr std::size_t kRadioOptions = 0x1A8;  // thirteen 8-byte texts
inline constexpr std::size_t kDescriptionLength = 0x3C0;
inline constexpr std::size_t kDescription = 0x3C2;
inline constexpr std::size_t kDescriptionWidth = 32;
inline constexpr std::size_t kTxPeriod = 0x3FE;
inline constexpr std::size_t kReauthMax = 0x3FF;
inline constexpr std::size_t kQuietPeriod = 0x400;
inline constexpr std::size_t kMaxReq = 0x404;
inline constexpr std::size_t kSupplicantTimeout = 0x405;
inline constexpr std::size_t kServerTimeout = 0x406;
inline constexpr std::size_t kPowerControl = 0x418;
}  // namespace record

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

}  // namespace sim
