#pragma once
// The adapter's configuration keywords: tables of descriptors that one
// generic reader walks, and the settings derived from the values read.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/ndis/ndis.h"

namespace core {

// Parameter types of a descriptor.
namespace keyword_type {
inline constexpr std::uint8_t kDecimal = 0;
inline constexpr std::uint8_t kHexadecimal = 1;
inline constexpr std::uint8_t kString = 2;
inline constexpr std::uint8_t kMultiString = 3;
}  // namespace keyword_type

// Where a value lands in the adapter context. The descriptor's field width
// must name the member's own width; a table that disagrees is refused.
using KeywordField = std::variant<std::monostate, std::uint8_t AdapterContext::*, std::uint16_t AdapterContext::*,
                                  std::uint32_t AdapterContext::*, std::string AdapterContext::*>;

struct KeywordDescriptor {
  std::u16string_view name;
  std::uint8_t required = 0;
  std::uint8_t parameter_type = keyword_type::kDecimal;
  std::uint8_t wide = 0;         // strings: keep the text as UTF-16
  std::uint8_t field_width = 0;  // integers: 0 or 4 u32, 1 u8, 2 u16
  KeywordField field;
  std::int32_t default_value = 0;
  const char* default_text = nullptr;  // strings: nullptr reads as empty text
  std::uint32_t minimum = 0;           // both 0: no clamping
  std::uint32_t maximum = 0;
};

// The error-log tag of the keyword reader's entries: "PARM" as a
// four-character constant.
inline constexpr std::uint32_t kParmTag = 0x5041524D;

std::span<const KeywordDescriptor> bus_keywords();
std::span<const KeywordDescriptor> port_keywords();
// The PC Card driver's main table.
std::span<const KeywordDescriptor> main_keywords();

// Reads every keyword of `table` into `adapter`; errors are logged with the
// adapter's NDIS handle. NDIS_STATUS_SUCCESS or the failure to return from
// initialise.
NDIS_STATUS read_keywords(AdapterContext& adapter, NDIS_HANDLE wrapper_configuration_context,
                          std::span<const KeywordDescriptor> table);

// Stores NetworkType and the firmware port type it gives: 0 gives port type
// 4 with IBSSInDriver, else 0; 1 gives 1; 2 and 3 both mean the firmware's
// ad hoc mode, stored as 3.
void apply_network_type(AdapterContext& adapter, std::uint8_t network_type);
// Stores the TxRate mask and the driver-managed IBSS rates it fixes.
void apply_tx_rate(AdapterContext& adapter, std::uint32_t tx_rate);

// The settings computed from the main table's values, after it was read.
void derive_settings(AdapterContext& adapter, NDIS_HANDLE wrapper_configuration_context);

}  // namespace core
