#include "sim/ap/device_record.h"

#include "airmast/session/wire.h"

namespace sim {

using airmast::get_be16;
using airmast::get_be32;
using airmast::put_be16;
using airmast::put_be32;
using airmast::put_bytes;
using airmast::put_text;

namespace {

void put_option(ConfigRecord& r, int index, std::string_view text) {
  put_text(r, record::kRadioOptions + static_cast<std::size_t>(index) * 8, 8, text.substr(0, 7));
}

}  // namespace

ConfigRecord default_record(const RecordIdentity& id) {
  ConfigRecord r{};
  put_be32(r, record::kApType, id.ap_type);
  r[record::kHardwareVersion] = 1;
  write_network(r, id.address, id.subnet_mask, id.gateway);
  put_bytes(r, record::kMac, id.mac);
  write_radio(r, id.ssid, id.channel);

  // WEP off, but with a passphrase and four zero keys on hand so that
  // switching it on at the manager shows well-formed values.
  put_be16(r, record::kPrivacyInvoked, 0);
  put_be16(r, record::kWepDefaultKey, 1);
  put_be16(r, record::kPorM, 1);
  put_be16(r, record::kPassphraseLength, 8);
  put_text(r, record::kPassphrase, 40, "koralwep");
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = record::kKey1Length + k * record::kKeyStride;
    put_be16(r, at, 14);
    put_text(r, at + 2, 40, "00:00:00:00:00");
  }

  put_text(r, record::kFirmwareDate, 16, "2002/05/14");
  write_firmware_version(r, id.firmware_version);
  put_be16(r, record::kFirmwareNameLength, 7);
  put_text(r, record::kFirmwareName, 22, "rom.elf");
  put_be32(r, record::kLeaseDuration, 1);

  const char* options[13] = {"100", "1", "false", "false", "1", "0", "100", "1", "2", "1", "2", "5.5", "11"};
  for (int i = 0; i < 13; ++i) put_option(r, i, options[i]);

  const std::string_view description = id.description.empty() ? std::string_view("Koral device") : id.description;
  const std::size_t n = std::min(description.size(), record::kDescriptionWidth);
  put_be16(r, record::kDescriptionLength, static_cast<std::uint16_t>(n));
  put_text(r, record::kDescription, record::kDescriptionWidth, description);

  r[record::kTxPeriod] = 30;
  r[record::kReauthMax] = 2;
  r[record::kQuietPeriod] = 60;
  r[record::kMaxReq] = 2;
  r[record::kSupplicantTimeout] = 30;
  r[record::kServerTimeout] = 30;
  r[record::kPowerControl] = 6;
  return r;
}

RecordIdentity read_identity(const ConfigRecord& r) {
  RecordIdentity id;
  id.address = airmast::get_bytes<4>(r, record::kAddress);
  id.subnet_mask = airmast::get_bytes<4>(r, record::kSubnetMask);
  id.gateway = airmast::get_bytes<4>(r, record::kGateway);
  id.mac = airmast::get_bytes<6>(r, record::kMac);
  id.ap_type = get_be32(r, record::kApType);
  id.ssid = airmast::get_text(r, record::kSsid, record::kSsidWidth, get_be16(r, record::kSsidLength));
  id.channel = get_be32(r, record::kChannel);
  id.firmware_version = get_be16(r, record::kFirmwareVersion);
  id.description = airmast::get_text(r, record::kDescription, record::kDescriptionWidth,
                                     get_be16(r, record::kDescriptionLength));
  return id;
}

void write_network(ConfigRecord& r, const airmast::Ipv4Bytes& address, const airmast::Ipv4Bytes& mask,
                   const airmast::Ipv4Bytes& gateway) {
  put_bytes(r, record::kAddress, address);
  put_bytes(r, record::kSubnetMask, mask);
  put_bytes(r, record::kGateway, gateway);
}

void write_radio(ConfigRecord& r, std::string_view ssid, std::uint32_t channel) {
  const std::size_t n = std::min(ssid.size(), std::size_t{32});
  put_be16(r, record::kSsidLength, static_cast<std::uint16_t>(n));
  put_text(r, record::kSsid, record::kSsidWidth, ssid.substr(0, n));
  put_be32(r, record::kChannel, channel);
}

void write_firmware_version(ConfigRecord& r, std::uint16_t version) {
  put_be16(r, record::kFirmwareVersion, version);
}

std::string record_fault(std::span<const std::uint8_t> r) {
  if (r.size() != kRecordSize) return "record of " + std::to_string(r.size()) + " bytes";
  const std::uint32_t type = get_be32(r, record::kApType);
  if (type < 1 || type > 3) return "AP type " + std::to_string(type);
  const std::uint32_t channel = get_be32(r, record::kChannel);
  if (channel < 1 || channel > 13) return "channel " + std::to_string(channel);
  if (get_be16(r, record::kSsidLength) > 39) return "SSID length";
  if (get_be16(r, record::kDescriptionLength) > record::kDescriptionWidth) return "description length";
  const auto address = airmast::get_bytes<4>(r, record::kAddress);
  if (address[0] == 0 || address[3] == 0 || address[3] == 255) return "address " + airmast::ip_bytes_to_text(address);
  return {};
}

}  // namespace sim
