#include "drivers/core/adapter/configuration_sequence.h"

#include <algorithm>

#include "drivers/core/wep/wep_key_loading.h"

namespace core {

namespace {

// Failure bits of the first mask.
constexpr std::uint32_t kDownloadBuffer = 0x1;
constexpr std::uint32_t kVariantOrLevel = 0x4;
constexpr std::uint32_t kVersionRead = 0x8;
constexpr std::uint32_t kVersionShape = 0x10;
constexpr std::uint32_t kIdentityRead = 0x20;
constexpr std::uint32_t kIdentityShape = 0x40;
constexpr std::uint32_t kWepCapableRead = 0x80;
constexpr std::uint32_t kWepCapableShape = 0x100;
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

constexpr std::uint8_t kDefaultRegulatoryDomain = 0x10;
constexpr std::uint16_t kDefaultChannelMask = 0x7FF;
constexpr std::uint8_t kDefaultPhyType = 2;
constexpr std::uint16_t kMaxDataLength = 1516;

}  // namespace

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

ConfigurationMasks run_configuration_sequence(AdapterContext& adapter) {
  ControllerPort& mac = *adapter.controller;
  ConfigurationMasks masks;
  auto write_or = [&](std::uint32_t& mask, std::uint32_t bit, const Record& record) {
    if (!mac.put_record(record)) mask |= bit;
  };
  auto word = [](const Record& r, std::size_t i) -> std::uint16_t { return i < r.data.size() ? r.data[i] : 0; };

  // Identity and capabilities.
  if (auto r = mac.get_record(rid::kDownloadBuffer); r && r->data.size() >= 3) {
    adapter.download = DownloadBuffer{r->data[0], r->data[1], r->data[2]};
  } else {
    masks.first |= kDownloadBuffer;
  }
  if (auto r = mac.get_record(rid::kAdapterVariant)) {
    adapter.adapter_variant = word(*r, 4);
  } else {
    masks.first |= kVariantOrLevel;
  }
  if (auto r = mac.get_record(rid::kFirmwareLevel)) {
    adapter.firmware_level = word(*r, 4);
  } else {
    masks.first |= kVariantOrLevel;
  }
  adapter.firmware_version = 0;
  if (auto r = mac.get_record(rid::kFirmwareVersion); !r) {
    masks.first |= kVersionRead;
  } else if (r->length() != 5) {
    masks.first |= kVersionShape;
  } else {
    adapter.firmware_version = static_cast<std::uint32_t>((r->data[2] & 0xFF) << 16 | (r->data[3] & 0xFF) << 8 |
                                                          (r->data[1] & 0xFF));
  }
  if (auto r = mac.get_record(rid::kFirmwareVersionExtension); r && r->length() == 3) {
    adapter.firmware_version |= static_cast<std::uint32_t>(r->data[1] & 0xFF) << 24;
  } else {
    masks.first |= kVersionShape;
  }
  adapter.serial = {};
  if (auto r = mac.get_record(rid::kAdapterSerial); r && r->length() == 7) {
    const auto bytes = r->data_bytes();
    std::copy_n(bytes.begin(), adapter.serial.size(), adapter.serial.begin());
  }
  if (auto r = mac.get_record(rid::kIdentity); !r) {
    masks.first |= kIdentityRead;
  } else if (r->length() < 2) {
    masks.first |= kIdentityShape;
  } else {
    adapter.firmware_identity = identity_text(*r);
  }
  adapter.wep_capable = 0;
  if (auto r = mac.get_record(rid::kWepCapable); !r) {
    masks.first |= kWepCapableRead;
  } else if (r->length() != 2) {
    masks.first |= kWepCapableShape;
  } else {
    adapter.wep_capable = static_cast<std::uint8_t>(r->data[0] & 0xFF);
  }

  // Authentication: open system without WEP; with WEP what AuthentAlg
  // says, or by default shared key on old firmware and both otherwise.
  std::uint16_t authentication = 1;
  if (adapter.wep_req != 0) {
    if (adapter.authent_alg != 0xFFFF) authentication = adapter.authent_alg;
    else authentication = adapter.firmware_level < 6 ? 2 : 3;
  }
  write_or(masks.first, kAuthentication, word_record(rid::kAuthenticationType, authentication));
  if (adapter.preamble_mode != 0) {
    write_or(masks.first, kPreamble, word_record(rid::kPreambleMode, adapter.preamble_mode));
  }

  adapter.regulatory_domain = kDefaultRegulatoryDomain;
  if (auto r = mac.get_record(rid::kRegulatoryDomains); !r) {
    masks.first |= kRegDomainRead;
  } else if (r->data.size() < 2 || r->data[0] < 1) {
    masks.first |= kRegDomainShape;
  } else {
    adapter.regulatory_domain = static_cast<std::uint8_t>(r->data[1] & 0xFF);
  }
  adapter.channel_mask = kDefaultChannelMask;
  if (auto r = mac.get_record(rid::kChannelMask); !r) {
    masks.first |= kChannelMaskRead;
  } else if (r->data.empty()) {
    masks.first |= kChannelMaskShape;
  } else {
    adapter.channel_mask = r->data[0];
  }
  adapter.phy_type = kDefaultPhyType;
  if (auto r = mac.get_record(rid::kPhyType); !r) {
    masks.first |= kPhyTypeRead;
  } else if (r->length() != 2) {
    masks.first |= kPhyTypeShape;
  } else {
    adapter.phy_type = static_cast<std::uint8_t>(r->data[0] & 0xFF);
  }

  // Settings.
  const struct {
    std::uint16_t id;
    std::uint32_t value;
    std::uint32_t bit;
  } words[] = {
      {rid::kApDensity, adapter.ap_density, 0x800000},
      {rid::kMaxDataLength, kMaxDataLength, 0x1000000},
      {rid::kPowerManagement, adapter.ps_mode > 1 ? 1u : 0u, 0x2000000},
      {rid::kPowerSaveLevel, adapter.ps_level != 0 ? 1u : 0u, 0x4000000},
      {rid::kAtimWindow, adapter.atim_window, 0x8000000},
      {rid::kRtsThreshold, adapter.rts_threshold, 0x10000000},
      {rid::kFragmentationThreshold, adapter.frag_threshold, 0x20000000},
      {rid::kTxRateMask, adapter.tx_rate, 0x40000000},
      {rid::kSupportedRates, adapter.supported_rates, 0x80000000},
  };
  for (const auto& w : words) write_or(masks.first, w.bit, word_record(w.id, static_cast<std::uint16_t>(w.value)));
  write_or(masks.second, 0x1, word_record(rid::kBasicRates, adapter.basic_rates));
  write_or(masks.second, 0x2, word_record(rid::kPromiscuousMode, 0));
  write_or(masks.second, 0x4, word_record(rid::kReservedE0, 0));
  write_or(masks.second, 0x8, text_record(rid::kStationName, adapter.station_name));
  write_or(masks.second, 0x10, ssid_record(rid::kDesiredSsid, adapter.ssid));
  mac.put_record(ssid_record(rid::kOwnSsid, adapter.ssid));

  if (!mac.prepare_transmit()) masks.second |= kTransmitBuffer;

  if (auto r = mac.get_record(rid::kStationAddress); r && r->data.size() >= 3) {
    const auto bytes = r->data_bytes();
    std::copy_n(bytes.begin(), 6, adapter.permanent_address.begin());
  } else {
    masks.second |= kPermanentAddress;
  }
  if (adapter.configured_address == MacAddress{}) {
    adapter.current_address = adapter.permanent_address;
  } else {
    adapter.current_address = adapter.configured_address;
    if (adapter.current_address != adapter.permanent_address) {
      write_or(masks.second, kStationAddressWrite, bytes_record(rid::kStationAddress, adapter.current_address));
    }
  }

  if (adapter.wep_capable) {
    const WepKeySources sources{adapter.esar_hps_sap, adapter.default_keys, adapter.key_length,
                                KeyBlobKeying{adapter.permanent_address, adapter.serial}};
    const WepOptions options{adapter.wep_req, adapter.exclude_unencrypted, adapter.encrypt_in_driver,
                             adapter.decrypt_in_driver, adapter.wep_factor};
    if (!load_wep_keys(mac, WepKeyState{adapter.wep_keys, adapter.default_key_id, adapter.keys_made}, sources,
                       options)) {
      adapter.wep_capable = 0;
      masks.first |= kWepKeys;
    }
  }

  adapter.current_bssid = {};

  if (masks.first != 0 || masks.second != 0) {
    NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE,
                           {masks.first, masks.second, 9, 1});
  }
  return masks;
}

}  // namespace core
