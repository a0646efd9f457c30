/*
 * Reads the adapter's registry keywords through descriptor tables and then derives settings from
 * them. read_keywords walks a table in order; for each keyword it reads the value or takes the
 * default, clamps integers to the descriptor's range, and stores into the AdapterContext member
 * the descriptor names. The first table fault, missing required value or store failure stops the
 * walk. derive_settings must run after the main table has been read, because it rewrites WepReq-,
 * WEPFactor-, NetworkType-, TxRate- and DefaultKeyId-based fields from the values just read.
 */
#include "drivers/core/adapter/keywords.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

using namespace keyword_type;
using C = AdapterContext;

// Each entry gives the name, the required flag, the parameter type, the wide flag, the store
// width, the member, the numeric default, the text default, and then the minimum and maximum.
constexpr KeywordDescriptor kBus[] = {
    {u"BusType", 0, kDecimal, 0, 1, &C::bus_type, 8, nullptr, 1, 8},
    {u"SlotNumber", 0, kDecimal, 0, 4, &C::slot_number, 8, nullptr, 0, 32},
};

constexpr KeywordDescriptor kPort[] = {
    {u"InterruptNumber", 1, kHexadecimal, 0, 4, &C::keyword_interrupt_number, 0xA, nullptr, 3, 15},
    {u"IoBaseAddress", 1, kHexadecimal, 0, 4, &C::keyword_io_base, 0x300, nullptr, 0x200, 0xFFFFFF80},
};

// A text default of nullptr with no registry value leaves the member empty. AuthentAlg's default
// 0xFFFF is the value authentication_records treats as unset.
constexpr KeywordDescriptor kMain[] = {
    {u"RunningWin9X", 0, kDecimal, 0, 1, &C::running_win9x, 0, nullptr, 0, 1},
    {u"APDensity", 0, kDecimal, 0, 2, &C::ap_density, 1, nullptr, 1, 3},
    {u"DSChannel", 0, kDecimal, 0, 4, &C::channel, 11, nullptr, radio::kChannelFirst, radio::kChannelLast},
    {u"NetworkType", 0, kDecimal, 0, 1, &C::network_type, 1, nullptr, 0, 3},
    {u"RTSThresh", 0, kDecimal, 0, 4, &C::rts_threshold, 2432, nullptr, 0, 2432},
    {u"FragThresh", 0, kDecimal, 0, 4, &C::frag_threshold, 2432, nullptr, 256, 2432},
    {u"SSID", 0, kString, 0, 0, &C::ssid, 0, "ANY", 0, 0},
    {u"StationName", 0, kString, 0, 0, &C::station_name, 0, "KORAL-CE", 0, 0},
    {u"TxRate", 0, kDecimal, 0, 4, &C::tx_rate, 15, nullptr, 1, 15},
    {u"VendorDesc", 0, kString, 0, 0, &C::vendor_desc, 0, "Corvane Quillon Wireless LAN PC Card", 0, 0},
    {u"PSMode", 0, kDecimal, 0, 2, &C::ps_mode, 1, nullptr, 1, 2},
    {u"PSLevel", 0, kDecimal, 0, 2, &C::ps_level, 0, nullptr, 0, 1},
    {u"Encapsulation", 0, kDecimal, 0, 1, &C::encapsulation, 1, nullptr, 0, 2},
    {u"WepReq", 0, kDecimal, 0, 1, &C::wep_req, 0, nullptr, 0, 6},
    {u"DefaultKeyId", 0, kDecimal, 0, 1, &C::default_key_id, 1, nullptr, 1, 4},
    {u"DefaultKeys", 0, kString, 0, 0, &C::default_keys, 0, nullptr, 0, 0},
    {u"ProfileID", 0, kString, 0, 0, &C::profile_id, 0, nullptr, 0, 0},
    {u"EsarHpsSap", 0, kString, 0, 0, &C::esar_hps_sap, 0, nullptr, 0, 0},
    {u"ATIMWindow", 0, kDecimal, 0, 2, &C::atim_window, 0, nullptr, 0, 65535},
    {u"ListenInterval", 0, kDecimal, 0, 2, &C::listen_interval, 3, nullptr, 0, 77},
    {u"AuthentAlg", 0, kDecimal, 0, 2, &C::authent_alg, 0xFFFF, nullptr, 0, 0xFFFF},
    {u"DecryptInDriver", 0, kDecimal, 0, 1, &C::decrypt_in_driver, 1, nullptr, 0, 1},
    {u"EncryptInDriver", 0, kDecimal, 0, 1, &C::encrypt_in_driver, 1, nullptr, 0, 1},
    {u"WEPFactor", 0, kDecimal, 0, 2, &C::wep_factor, 0, nullptr, 0, 3},
    {u"PreambleMode", 0, kDecimal, 0, 2, &C::preamble_mode, 1, nullptr, 0, 3},
    {u"UseAuxPortPatch", 0, kDecimal, 0, 1, &C::use_aux_port_patch, 0, nullptr, 0, 1},
    {u"EnableRadio", 0, kDecimal, 0, 4, &C::enable_radio, 1, nullptr, 0, 1},
    {u"IBSSInDriver", 0, kDecimal, 0, 1, &C::ibss_in_driver, 0, nullptr, 0, 1},
    {u"BeaconPeriod", 0, kDecimal, 0, 2, &C::beacon_period, 100, nullptr, radio::kBeaconPeriodMin,
     radio::kBeaconPeriodMax},
    {u"BasicRates", 0, kDecimal, 0, 2, &C::basic_rates, 3, nullptr, 1, 15},
    {u"SupportedRates", 0, kDecimal, 0, 2, &C::supported_rates, 15, nullptr, 1, 15},
};

// Both the length and the maximum length are byte counts, so they equal twice the number of UTF-16
// code units.
NdisString counted(std::u16string_view text) {
  const auto bytes = static_cast<std::uint16_t>(text.size() * 2);
  return NdisString{bytes, bytes, text.data()};
}

// Stores an integer with the descriptor's width; false when the width is
// unknown or is not the width of the member named.
bool store_integer(AdapterContext& adapter, const KeywordDescriptor& d, std::uint32_t value) {
  // A width of 0 is treated like 4. The member pointer's type held in the variant must match the
  // width, or nothing is stored.
  switch (d.field_width) {
    case 0:
    case 4:
      if (auto* m = std::get_if<std::uint32_t AdapterContext::*>(&d.field)) {
        adapter.*(*m) = value;
        return true;
      }
      return false;
    case 2:
      if (auto* m = std::get_if<std::uint16_t AdapterContext::*>(&d.field)) {
        adapter.*(*m) = static_cast<std::uint16_t>(value);
        return true;
      }
      return false;
    case 1:
      if (auto* m = std::get_if<std::uint8_t AdapterContext::*>(&d.field)) {
        adapter.*(*m) = static_cast<std::uint8_t>(value);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The text of a string value as the context keeps it. A registry text in
// UTF-16 (second byte 0) kept 8-bit loses its high bytes; anything else is
// copied byte for byte. Kept wide, the text is held as UTF-16 code units,
// low byte first.
std::string convert_text(const std::uint8_t* bytes, std::size_t size, bool source_wide, bool keep_wide) {
  std::string out;
  // When the source is already wide, an odd trailing byte is dropped. A narrow source is widened
  // by following each byte with a zero byte.
  if (keep_wide) {
    if (source_wide) return std::string(reinterpret_cast<const char*>(bytes), size & ~std::size_t{1});
    for (std::size_t i = 0; i < size; ++i) {
      out.push_back(static_cast<char>(bytes[i]));
      out.push_back('\0');
    }
    return out;
  }
  // Only the second byte is tested, and the source_wide flag is not consulted here. Example: the
  // bytes "A\0B\0" become "AB", while a default text such as "ANY" is copied unchanged.
  if (size >= 2 && bytes[1] == 0) {
    for (std::size_t i = 0; i < size; i += 2) out.push_back(static_cast<char>(bytes[i]));
    return out;
  }
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

std::span<const KeywordDescriptor> bus_keywords() { return kBus; }
std::span<const KeywordDescriptor> port_keywords() { return kPort; }
std::span<const KeywordDescriptor> main_keywords() { return kMain; }

NDIS_STATUS read_keywords(AdapterContext& adapter, NDIS_HANDLE wrapper_configuration_context,
                          std::span<const KeywordDescriptor> table) {
  NDIS_HANDLE config = nullptr;
  const NDIS_STATUS opened = NdisOpenConfiguration(&config, wrapper_configuration_context);
  if (opened != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION,
                           {opened, kParmTag, 0x1A0});
    return NDIS_STATUS_FAILURE;
  }

  NDIS_STATUS result = NDIS_STATUS_SUCCESS;
  // The loop condition stops the walk after any failure, including a store failure that does not
  // break. The configuration handle is still closed below.
  for (std::size_t index = 0; index < table.size() && result == NDIS_STATUS_SUCCESS; ++index) {
    const KeywordDescriptor& d = table[index];
    const auto i = static_cast<std::uint32_t>(index);
    if (d.parameter_type > kMultiString) {
      // A table fault, not a user's: refuse it where it shows.
      NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION,
                             {i, d.parameter_type, kParmTag, 0x1C0});
      result = NDIS_STATUS_FAILURE;
      break;
    }
    NdisConfigurationParameter* value = nullptr;
    const NDIS_STATUS read = NdisReadConfiguration(&value, config, counted(d.name),
                                                   static_cast<NDIS_PARAMETER_TYPE>(d.parameter_type));
    // A successful read that gives back a null value counts as absent.
    const bool present = read == NDIS_STATUS_SUCCESS && value != nullptr;
    if (!present && d.required) {
      NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER,
                             {i, read, kParmTag, 0x1DA});
      // The read's own status is returned when it failed; otherwise the result is a generic
      // failure.
      result = read != NDIS_STATUS_SUCCESS ? read : NDIS_STATUS_FAILURE;
      break;
    }

    if (d.parameter_type == kDecimal || d.parameter_type == kHexadecimal) {
      std::uint32_t v = present ? value->IntegerData : static_cast<std::uint32_t>(d.default_value);
      // A range of 0..0 means no clamping. std::max keeps the upper bound at or above the lower
      // one, as clamp requires. Example: FragThresh 100 becomes 256, and TxRate 20 becomes 15.
      if (d.minimum != 0 || d.maximum != 0) v = std::clamp(v, d.minimum, std::max(d.minimum, d.maximum));
      if (!store_integer(adapter, d, v)) {
        NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION,
                               {i, d.field_width, kParmTag, 0x1C8});
        result = NDIS_STATUS_FAILURE;
      }
      continue;
    }

    // A string keyword must name a std::string member; any other member type is refused as a table
    // fault.
    auto* member = std::get_if<std::string AdapterContext::*>(&d.field);
    if (!member) {
      NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION,
                             {i, d.field_width, kParmTag, 0x1C8});
      result = NDIS_STATUS_FAILURE;
      break;
    }
    if (present) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(value->StringData.Buffer);
      adapter.*(*member) = convert_text(bytes, value->StringData.Length, true, d.wide != 0);
    } else if (d.default_text) {
      adapter.*(*member) = convert_text(reinterpret_cast<const std::uint8_t*>(d.default_text),
                                        std::strlen(d.default_text), false, d.wide != 0);
    } else {
      (adapter.*(*member)).clear();
    }
  }
  // This close is reached on every path after a successful open.
  NdisCloseConfiguration(config);
  return result;
}

// NetworkType 0 gives port type 4 with IBSSInDriver and 0 without it, and 1 gives 1. Any other
// value, such as the clamped 2 or 3, stores 3 in both fields.
void apply_network_type(AdapterContext& adapter, std::uint8_t network_type) {
  switch (network_type) {
    case 0:
      adapter.network_type = 0;
      adapter.port_type = adapter.ibss_in_driver ? 4 : 0;
      break;
    case 1:
      adapter.network_type = 1;
      adapter.port_type = 1;
      break;
    default:
      adapter.network_type = 3;
      adapter.port_type = 3;
      break;
  }
}

// The rate defaults to 22 and changes only with IBSSInDriver and a TxRate from 1 to 4. Example:
// TxRate 4 gives 11, and TxRate 2 or 3 gives 4. The same value goes into both watch rates.
void apply_tx_rate(AdapterContext& adapter, std::uint32_t tx_rate) {
  adapter.tx_rate = tx_rate;
  std::uint8_t rate = 22;
  if (adapter.ibss_in_driver) {
    switch (tx_rate) {
      case 4: rate = 11; break;
      case 1: rate = 2; break;
      case 2:
      case 3: rate = 4; break;
      default: break;
    }
  }
  adapter.watch.ibss_rate = rate;
  adapter.watch.ibss_basic_rate = rate;
}

void derive_settings(AdapterContext& adapter, NDIS_HANDLE wrapper_configuration_context) {
  adapter.configured_address = {};
  NDIS_HANDLE config = nullptr;
  if (NdisOpenConfiguration(&config, wrapper_configuration_context) == NDIS_STATUS_SUCCESS) {
    const std::uint8_t* address = nullptr;
    unsigned length = 0;
    // Only a 6-byte network address is taken. Otherwise configured_address stays cleared, which
    // settle_current_address treats as "use the permanent address".
    if (NdisReadNetworkAddress(&address, &length, config) == NDIS_STATUS_SUCCESS && length == 6) {
      std::copy(address, address + 6, adapter.configured_address.begin());
    }
    NdisCloseConfiguration(config);
  }

  adapter.exclude_unencrypted = adapter.wep_req;

  // The repeat factor is computed from the raw keyword before the field is overwritten with its
  // encoded form. Example: WEPFactor 3 becomes 0x60.
  adapter.iv_repeat_factor = iv_repeat_factor(adapter.wep_factor);
  adapter.wep_factor = static_cast<std::uint16_t>((adapter.wep_factor & 3) << 5);

  // WepReq 6 selects 13-byte keys; every other value, including 0, selects 5.
  adapter.key_length = adapter.wep_req == 6 ? 13 : 5;
  apply_network_type(adapter, adapter.network_type);
  apply_tx_rate(adapter, adapter.tx_rate);
  // DefaultKeyId is clamped to 1..4 and is stored here as 0..3.
  if (adapter.default_key_id != 0) --adapter.default_key_id;
}

}  // namespace core
