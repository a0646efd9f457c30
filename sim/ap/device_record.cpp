#include "sim/ap/device_record.h"

namespace sim {

using airmast::ApConfigRecord;
using airmast::LengthText;

namespace {

ApConfigRecord parsed(const ConfigRecord& r) { return *ApConfigRecord::parse(r); }

bool usable_address(const airmast::Ipv4Bytes& a) { return a[0] != 0 && a[0] != 255 && a[3] != 0 && a[3] != 255; }

// How the device reads each radio option text. The manager passes the texts
// through as the user typed them: the device is the one that refuses.
enum class OptionForm { Number, Word, Rate, RateOrNone };
struct OptionRule {
  OptionForm form;
  unsigned long low = 0, high = 0;
};
// In record order: Beacon Period and DTIM Period, the two CFP words, CFP
// Period, CFP Max Duration and Probe Delay, then the basic and operational
// rates, of which all but the first of each may be left empty.
constexpr OptionRule kOptionRules[airmast::ap_layout::kOptionCount] = {
    {OptionForm::Number, 1, 65535}, {OptionForm::Number, 1, 255},   {OptionForm::Word},
    {OptionForm::Word},             {OptionForm::Number, 0, 255},   {OptionForm::Number, 0, 65535},
    {OptionForm::Number, 0, 65535}, {OptionForm::Rate},             {OptionForm::RateOrNone},
    {OptionForm::Rate},             {OptionForm::RateOrNone},       {OptionForm::RateOrNone},
    {OptionForm::RateOrNone},
};

bool option_taken(const OptionRule& rule, const std::string& text) {
  switch (rule.form) {
    case OptionForm::Number: {
      if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
      const unsigned long v = std::stoul(text);
      return v >= rule.low && v <= rule.high;
    }
    case OptionForm::Word: return text == "false" || text == "true";
    case OptionForm::RateOrNone:
      if (text.empty()) return true;
      [[fallthrough]];
    case OptionForm::Rate: return text == "1" || text == "2" || text == "5.5" || text == "11";
  }
  return false;
}

}  // namespace

ConfigRecord default_record(const RecordIdentity& id) {
  ApConfigRecord r;
  r.ap_type = id.ap_type;
  r.hardware_version = 1;
  r.ip_address = id.address;
  r.subnet_mask = id.subnet_mask;
  r.gateway = id.gateway;
  r.mac = id.mac;
  r.ssid = LengthText::of(id.ssid.substr(0, 32));
  r.default_channel = id.channel;

  // WEP off, but with a passphrase and four zero keys on hand so that
  // switching it on at the manager shows well-formed values.
  r.privacy_invoked = 0;
  r.wep_default_key = 1;
  r.porm = 1;
  r.passphrase = LengthText::of("koralwep");
  for (auto& key : r.keys) key = LengthText::of("00:00:00:00:00");

  r.firmware_date = "2002/05/14";
  r.firmware_version = id.firmware_version;
  r.firmware_name = LengthText::of("rom.elf");
  r.lease_duration = 1;
  r.options = {"100", "1", "false", "false", "1", "0", "100", "1", "2", "1", "2", "5.5", "11"};

  const std::string_view description = id.description.empty() ? std::string_view("Koral device") : id.description;
  r.description = LengthText::of(description.substr(0, airmast::ap_layout::kDescriptionArea));

  r.tx_period = 30;
  r.reauth_max = 2;
  r.quiet_period = 60;
  r.max_req = 2;
  r.supplicant_timeout = 30;
  r.server_timeout = 30;
  r.power_control = 6;
  return r.emit();
}

RecordIdentity read_identity(const ConfigRecord& bytes) {
  const ApConfigRecord r = parsed(bytes);
  RecordIdentity id;
  id.address = r.ip_address;
  id.subnet_mask = r.subnet_mask;
  id.gateway = r.gateway;
  id.mac = r.mac;
  id.ap_type = r.ap_type;
  id.ssid = r.ssid.text;
  id.channel = r.default_channel;
  id.firmware_version = r.firmware_version;
  id.description = r.description.text;
  return id;
}

void write_network(ConfigRecord& bytes, const airmast::Ipv4Bytes& address, const airmast::Ipv4Bytes& mask,
                   const airmast::Ipv4Bytes& gateway) {
  ApConfigRecord r = parsed(bytes);
  r.ip_address = address;
  r.subnet_mask = mask;
  r.gateway = gateway;
  bytes = r.emit();
}

void write_radio(ConfigRecord& bytes, std::string_view ssid, std::uint32_t channel) {
  ApConfigRecord r = parsed(bytes);
  r.ssid = LengthText::of(ssid.substr(0, 32));
  r.default_channel = channel;
  bytes = r.emit();
}

void write_firmware_version(ConfigRecord& bytes, std::uint16_t version) {
  ApConfigRecord r = parsed(bytes);
  r.firmware_version = version;
  bytes = r.emit();
}

std::string record_fault(std::span<const std::uint8_t> bytes) {
  const auto r = ApConfigRecord::parse(bytes);
  if (!r) return "record of " + std::to_string(bytes.size()) + " bytes";
  if (std::string fault = r->range_fault(); !fault.empty()) return fault;
  for (std::size_t i = 0; i < airmast::ap_layout::kOptionCount; ++i) {
    if (!option_taken(kOptionRules[i], r->options[i])) {
      return std::string(airmast::kRadioOptionNames[i]) + ": '" + r->options[i] + "'";
    }
  }
  if (!usable_address(r->ip_address)) return "address " + airmast::ip_bytes_to_text(r->ip_address);
  return {};
}

ConfigRecord taken_record(const ConfigRecord& current, std::span<const std::uint8_t> sent) {
  const ApConfigRecord now = parsed(current);
  ApConfigRecord next = *ApConfigRecord::parse(sent);
  next.manager_address = {};
  next.mac = now.mac;
  next.hardware_version = now.hardware_version;
  next.firmware_date = now.firmware_date;
  next.firmware_version = now.firmware_version;
  next.firmware_name = now.firmware_name;
  return next.emit();
}

bool needs_restart(const ConfigRecord& current, const ConfigRecord& next) {
  const ApConfigRecord a = parsed(current), b = parsed(next);
  return a.ip_address != b.ip_address || a.subnet_mask != b.subnet_mask || a.gateway != b.gateway ||
         a.ssid != b.ssid || a.default_channel != b.default_channel;
}

}  // namespace sim
