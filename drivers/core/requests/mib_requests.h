#pragma once
// IEEE 802.11 MIB objects through the private MIB request. The record:
//   u32 object   group, table, entry (1) and attribute, one byte each
//   u32 status   out: 0 success, 1 failure
//   u32 length   get: out, bytes of value; set: in, bytes of data
//   data
// all little-endian.

#include <span>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/requests/request_outcome.h"

namespace core {

inline constexpr std::size_t kMibHeaderBytes = 12;

namespace mib {
inline constexpr std::uint32_t kPrivacyOptionImplemented = 0x01010107;
inline constexpr std::uint32_t kPowerManagementMode = 0x01010108;
inline constexpr std::uint32_t kDesiredSsid = 0x01010109;
inline constexpr std::uint32_t kWepDefaultKeyIndex = 0x01030101;  // the slot the next key value goes to
inline constexpr std::uint32_t kWepDefaultKeyValue = 0x01030102;
inline constexpr std::uint32_t kPrivacyInvoked = 0x01050101;
inline constexpr std::uint32_t kWepDefaultKeyId = 0x01050102;  // the key frames are sent with
inline constexpr std::uint32_t kExcludeUnencrypted = 0x01050104;
inline constexpr std::uint32_t kRtsThreshold = 0x02010102;
inline constexpr std::uint32_t kFragmentationThreshold = 0x02010105;
inline constexpr std::uint32_t kCounterFirst = 0x02020110;  // 0x02020110-0x02020113
inline constexpr std::uint32_t kCounterLast = 0x02020113;
inline constexpr std::uint32_t kPhyType = 0x04010101;
inline constexpr std::uint32_t kCurrentRegDomain = 0x04010102;
inline constexpr std::uint32_t kCurrentChannel = 0x04050101;
}  // namespace mib

RequestOutcome get_mib(AdapterContext& adapter, std::span<std::uint8_t> buffer);
RequestOutcome set_mib(AdapterContext& adapter, std::span<std::uint8_t> buffer);

}  // namespace core
