/*
 * Runs the PC Card bring-up's exchange of configuration records with the controller through the
 * adapter's ControllerPort. It first sets identity defaults, then reads identity and capability
 * records into the adapter, then writes authentication and settings records, then prepares
 * transmit, then settles the station address, then loads WEP keys. Each read or write that fails
 * ORs a bit into one of two masks instead of stopping, so later steps still run. The masks go to a
 * single error-log entry and are also returned. Several steps depend on earlier ones:
 * authentication uses the firmware level, and the address write uses the permanent address read
 * just before it.
 */
#include "drivers/core/adapter/configuration_sequence.h"

#include <algorithm>

#include "drivers/core/wep/wep_key_loading.h"

namespace core {

namespace {

// Failure bits of the first mask.
constexpr std::uint32_t kDownloadBuffer = 0x1;
// A failure of either the variant read or the level read sets this one shared bit.
constexpr std::uint32_t kVariantOrLevel = 0x4;
constexpr std::uint32_t kVersionRead = 0x8;
constexpr std::uint32_t kVersionShape = 0x10;
constexpr std::uint32_t kIdentityRead = 0x20;
constexpr std::uint32_t kIdentityShape = 0x40;
constexpr std::uint32_t kWepCapableRead = 0x80;
constexpr std::uint32_t kWepCapableShape = 0x100;
// The following bits up to kPhyTypeShape are set only by the PC Card sequence below; the setting
// bits come from setting_records.
constexpr std::uint32_t kWepKeys = 0x2000;
constexpr std::uint32_t kAuthentication = 0x8000;
constexpr std::uint32_t kPreamble = 0x10000;
constexpr std::uint32_t kRegDomainRead = 0x20000;
constexpr std::uint32_t kRegDomainShape = 0x40000;
constexpr std::uint32_t kChannelMaskRead = 0x80000;
constexpr std::uint32_t kChannelMaskShape = 0x100000;
constexpr std::uint32_t kPhyTypeRead = 0x200000;
constexpr std::uint32_t kPhyTypeShape = 0x400000;
// Second mask.
constexpr std::uint32_t kTransmitBuffer = 0x20;
constexpr std::uint32_t kPermanentAddress = 0x40;
constexpr std::uint32_t kStationAddressWrite = 0x80;

// These defaults are installed by identity_defaults before the reads, and they stay in place when
// the matching record is missing or malformed.
constexpr std::uint8_t kDefaultRegulatoryDomain = 0x10;
constexpr std::uint16_t kDefaultChannelMask = 0x7FF;
constexpr std::uint8_t kDefaultPhyType = 2;
constexpr std::uint16_t kMaxDataLength = 1516;

}  // namespace

// Scans two bytes per word, low byte first, and stops at the first NUL or '.'. Example: after the
// zero word, the words 0x4241 and 0x2E43 yield "ABC". An empty result is returned when the data
// holds no zero word.
std::string identity_text(const Record& identity) {
  const auto zero = std::find(identity.data.begin(), identity.data.end(), std::uint16_t{0});
  if (zero == identity.data.end()) return {};
  std::string text;
  for (auto it = zero + 1; it != identity.data.end(); ++it) {
    for (const auto byte : {static_cast<char>(*it & 0xFF), static_cast<char>(*it >> 8)}) {
      if (byte == '\0' || byte == '.') return text;
      text.push_back(byte);
    }
  }
  return text;
}

void identity_defaults(AdapterContext& adapter) {
  adapter.firmware_version = 0;
  adapter.serial = {};
  adapter.wep_capable = 0;
  adapter.regulatory_domain = kDefaultRegulatoryDomain;
  adapter.channel_mask = kDefaultChannelMask;
  adapter.phy_type = kDefaultPhyType;
}

namespace {

// Returns 0 for an index past the end, so take_adapter_variant and take_firmware_level accept
// short records and never report a shape failure.
std::uint16_t word_of(const Record& r, std::size_t i) { return i < r.data.size() ? r.data[i] : 0; }

}  // namespace

bool take_download_buffer(AdapterContext& adapter, const Record& r) {
  if (r.data.size() < 3) return false;
  adapter.download = DownloadBuffer{r.data[0], r.data[1], r.data[2]};
  return true;
}

bool take_adapter_variant(AdapterContext& adapter, const Record& r) {
  adapter.adapter_variant = word_of(r, 4);
  return true;
}

bool take_firmware_level(AdapterContext& adapter, const Record& r) {
  adapter.firmware_level = word_of(r, 4);
  return true;
}

bool take_firmware_version(AdapterContext& adapter, const Record& r) {
  // The low byte of word 2 goes to bits 16-23, word 3 to bits 8-15, and word 1 to bits 0-7.
  // Example: words 1..3 of 0x05, 0x01, 0x02 give 0x010205. Because this assignment overwrites the
  // whole value, it must run before take_version_extension ORs in the top byte.
  if (r.length() != 5) return false;
  adapter.firmware_version =
      static_cast<std::uint32_t>((r.data[2] & 0xFF) << 16 | (r.data[3] & 0xFF) << 8 | (r.data[1] & 0xFF));
  return true;
}

bool take_version_extension(AdapterContext& adapter, const Record& r) {
  if (r.length() != 3) return false;
  adapter.firmware_version |= static_cast<std::uint32_t>(r.data[1] & 0xFF) << 24;
  return true;
}

bool take_serial(AdapterContext& adapter, const Record& r) {
  if (r.length() != 7) return false;
  const auto bytes = r.data_bytes();
  std::copy_n(bytes.begin(), adapter.serial.size(), adapter.serial.begin());
  return true;
}

bool take_identity(AdapterContext& adapter, const Record& r) {
  if (r.length() < 2) return false;
  adapter.firmware_identity = identity_text(r);
  return true;
}

bool take_wep_capable(AdapterContext& adapter, const Record& r) {
  if (r.length() != 2) return false;
  adapter.wep_capable = static_cast<std::uint8_t>(r.data[0] & 0xFF);
  return true;
}

bool take_regulatory_domain(AdapterContext& adapter, const Record& r) {
  // A first word of 0 counts as a wrong shape; the domain comes from the low byte of the second
  // word.
  if (r.data.size() < 2 || r.data[0] < 1) return false;
  adapter.regulatory_domain = static_cast<std::uint8_t>(r.data[1] & 0xFF);
  return true;
}

bool take_channel_mask(AdapterContext& adapter, const Record& r) {
  if (r.data.empty()) return false;
  adapter.channel_mask = r.data[0];
  return true;
}

bool take_phy_type(AdapterContext& adapter, const Record& r) {
  if (r.length() != 2) return false;
  adapter.phy_type = static_cast<std::uint8_t>(r.data[0] & 0xFF);
  return true;
}

bool take_permanent_address(AdapterContext& adapter, const Record& r) {
  // The byte view is taken only when there are at least three words, and six bytes are copied from
  // it.
  if (r.data.size() < 3) return false;
  const auto bytes = r.data_bytes();
  std::copy_n(bytes.begin(), 6, adapter.permanent_address.begin());
  return true;
}

std::vector<SettingRecord> authentication_records(const AdapterContext& adapter) {
  // Open system without WEP; with WEP what AuthentAlg says, or by default
  // shared key on old firmware and both otherwise.
  std::uint16_t authentication = 1;
  // This branch runs only when WepReq is nonzero; otherwise the type stays 1 whatever AuthentAlg
  // holds. Example: WEP on, AuthentAlg left at 0xFFFF and firmware level 5 give 2. The same
  // settings with level 6 give 3.
  if (adapter.wep_req != 0) {
    if (adapter.authent_alg != 0xFFFF) authentication = adapter.authent_alg;
    else authentication = adapter.firmware_level < 6 ? 2 : 3;
  }
  // The preamble record is added only for a nonzero PreambleMode, so a failure bit for it can
  // appear only then.
  std::vector<SettingRecord> records{{word_record(rid::kAuthenticationType, authentication), kAuthentication, 0}};
  if (adapter.preamble_mode != 0) {
    records.push_back({word_record(rid::kPreambleMode, adapter.preamble_mode), kPreamble, 0});
  }
  return records;
}

std::vector<SettingRecord> setting_records(const AdapterContext& adapter) {
  // The lambda narrows each 32-bit keyword value to the 16-bit word the record holds.
  // PowerManagement is written as 1 only for a PSMode above 1, and PowerSaveLevel as 1 for any
  // nonzero PSLevel. The own-SSID entry carries no failure bit, so a failed write of it leaves
  // both masks unchanged.
  auto word = [](std::uint16_t id, std::uint32_t value) { return word_record(id, static_cast<std::uint16_t>(value)); };
  return {
      {word(rid::kApDensity, adapter.ap_density), 0x800000, 0},
      {word(rid::kMaxDataLength, kMaxDataLength), 0x1000000, 0},
      {word(rid::kPowerManagement, adapter.ps_mode > 1 ? 1u : 0u), 0x2000000, 0},
      {word(rid::kPowerSaveLevel, adapter.ps_level != 0 ? 1u : 0u), 0x4000000, 0},
      {word(rid::kAtimWindow, adapter.atim_window), 0x8000000, 0},
      {word(rid::kRtsThreshold, adapter.rts_threshold), 0x10000000, 0},
      {word(rid::kFragmentationThreshold, adapter.frag_threshold), 0x20000000, 0},
      {word(rid::kTxRateMask, adapter.tx_rate), 0x40000000, 0},
      {word(rid::kSupportedRates, adapter.supported_rates), 0x80000000, 0},
      {word(rid::kBasicRates, adapter.basic_rates), 0, 0x1},
      {word(rid::kPromiscuousMode, 0), 0, 0x2},
      {word(rid::kReservedE0, 0), 0, 0x4},
      {text_record(rid::kStationName, adapter.station_name), 0, 0x8},
      {ssid_record(rid::kDesiredSsid, adapter.ssid), 0, 0x10},
      {ssid_record(rid::kOwnSsid, adapter.ssid), 0, 0},
  };
}

bool settle_current_address(AdapterContext& adapter) {
  // A configured address still at its value-initialized default means derive_settings found none.
  // In that case the permanent address is used, and nothing is written to the controller.
  if (adapter.configured_address == MacAddress{}) {
    adapter.current_address = adapter.permanent_address;
    return false;
  }
  adapter.current_address = adapter.configured_address;
  // A write is needed only when the configured address differs from the permanent one read from
  // the controller.
  return adapter.current_address != adapter.permanent_address;
}

bool load_adapter_keys(AdapterContext& adapter) {
  const WepKeySources sources{adapter.esar_hps_sap, adapter.default_keys, adapter.key_length,
                              KeyBlobKeying{adapter.permanent_address, adapter.serial}};
  const WepOptions options{adapter.wep_req, adapter.exclude_unencrypted, adapter.encrypt_in_driver,
                           adapter.decrypt_in_driver, adapter.wep_factor};
  // The keys and the key-made state are passed by reference into WepKeyState, so load_wep_keys
  // updates the adapter's own fields.
  if (load_wep_keys(*adapter.controller, WepKeyState{adapter.wep_keys, adapter.default_key_id, adapter.keys_made},
                    sources, options)) {
    return true;
  }
  adapter.wep_capable = 0;
  return false;
}

ConfigurationMasks run_configuration_sequence(AdapterContext& adapter) {
  ControllerPort& mac = *adapter.controller;
  ConfigurationMasks masks;
  auto write = [&](const SettingRecord& s) {
    if (!mac.put_record(s.record)) {
      masks.first |= s.first_bit;
      masks.second |= s.second_bit;
    }
  };
  // A read that fails sets `read_bit`; one of the wrong shape `shape_bit`.
  auto read = [&](std::uint32_t& mask, std::uint16_t id, bool (*take)(AdapterContext&, const Record&),
                  std::uint32_t read_bit, std::uint32_t shape_bit) {
    if (auto r = mac.get_record(id); !r) mask |= read_bit;
    else if (!take(adapter, *r)) mask |= shape_bit;
  };

  // Defaults come first so that every field whose read fails still holds a known value.
  identity_defaults(adapter);
  // Identity and capabilities.
  read(masks.first, rid::kDownloadBuffer, take_download_buffer, kDownloadBuffer, kDownloadBuffer);
  read(masks.first, rid::kAdapterVariant, take_adapter_variant, kVariantOrLevel, 0);
  read(masks.first, rid::kFirmwareLevel, take_firmware_level, kVariantOrLevel, 0);
  read(masks.first, rid::kFirmwareVersion, take_firmware_version, kVersionRead, kVersionShape);
  read(masks.first, rid::kFirmwareVersionExtension, take_version_extension, kVersionShape, kVersionShape);
  read(masks.first, rid::kAdapterSerial, take_serial, 0, 0);
  read(masks.first, rid::kIdentity, take_identity, kIdentityRead, kIdentityShape);
  read(masks.first, rid::kWepCapable, take_wep_capable, kWepCapableRead, kWepCapableShape);

  // Authentication must follow the firmware-level read, because that level decides the default
  // type.
  for (const SettingRecord& s : authentication_records(adapter)) write(s);

  read(masks.first, rid::kRegulatoryDomains, take_regulatory_domain, kRegDomainRead, kRegDomainShape);
  read(masks.first, rid::kChannelMask, take_channel_mask, kChannelMaskRead, kChannelMaskShape);
  read(masks.first, rid::kPhyType, take_phy_type, kPhyTypeRead, kPhyTypeShape);

  // Settings.
  for (const SettingRecord& s : setting_records(adapter)) write(s);

  if (!mac.prepare_transmit()) masks.second |= kTransmitBuffer;

  // The permanent address is read before settle_current_address compares against it. A read
  // failure and a shape failure both set the same bit.
  read(masks.second, rid::kStationAddress, take_permanent_address, kPermanentAddress, kPermanentAddress);
  if (settle_current_address(adapter)) {
    write({bytes_record(rid::kStationAddress, adapter.current_address), 0, kStationAddressWrite});
  }

  // Keys are loaded only when the controller reported WEP capability. A failed load also clears
  // that capability in load_adapter_keys.
  if (adapter.wep_capable && !load_adapter_keys(adapter)) masks.first |= kWepKeys;

  adapter.current_bssid = {};

  // The log entry is written once per sequence, and only when some bit is set. The bring-up goes
  // on either way.
  if (masks.first != 0 || masks.second != 0) {
    NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE,
                           {masks.first, masks.second, 9, 1});
  }
  return masks;
}

}  // namespace core
