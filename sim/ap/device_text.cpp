#include "sim/ap/device_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "airmast/wire/password_field.h"
#include "platform/net/datagram_socket.h"

namespace sim {

namespace {

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ',' || text[at] == '\r')) ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',' && text[end] != '\r') ++end;
    if (end > at) items.push_back(text.substr(at, end - at));
    at = end;
  }
  return items;
}

bool number(std::string_view text, std::uint32_t& out, std::uint32_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  out = value;
  return true;
}

bool address(std::string_view text, airmast::Ipv4Bytes& out) {
  std::uint32_t value = 0;
  if (!platform::parse_ipv4(text, value)) return false;
  out = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return true;
}

bool mac(std::string_view text, airmast::MacBytes& out) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i < 5 && text[i * 3 + 2] != ':') return false;
    std::uint32_t byte = 0;
    const auto digits = text.substr(i * 3, 2);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + 2, byte, 16);
    if (ec != std::errc() || end != digits.data() + 2) return false;
    out[i] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

bool type(std::string_view text, std::uint32_t& out) {
  if (text == "ap") out = 1;
  else if (text == "master") out = 2;
  else if (text == "slave") out = 3;
  else return number(text, out, 3) && out >= 1;
  return true;
}

bool firmware(std::string_view text, std::uint16_t& out) {
  const auto dot = text.find('.');
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  if (dot == std::string_view::npos || !number(text.substr(0, dot), major, 255) ||
      !number(text.substr(dot + 1), minor, 255)) {
    return false;
  }
  out = static_cast<std::uint16_t>((major << 8) | minor);
  return true;
}

}  // namespace

std::optional<DeviceSetup> parse_device(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<DeviceSetup> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  const auto items = split(text);
  if (items.empty()) return fail("no device address");
  DeviceSetup setup;
  if (!address(items[0], setup.address)) return fail("not an address: " + std::string(items[0]));
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string_view item = items[i];
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return fail("expected key=value: " + std::string(item));
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    std::uint32_t n = 0;
    bool ok = true;
    if (key == "type") {
      ok = type(value, setup.ap_type);
    } else if (key == "ssid") {
      ok = !value.empty() && value.size() <= 32;
      setup.ssid = value;
    } else if (key == "channel") {
      ok = number(value, n, 14) && n >= 1;
      setup.channel = n;
    } else if (key == "mac") {
      ok = mac(value, setup.mac);
    } else if (key == "password") {
      ok = airmast::password_length_valid(value);
      setup.password = value;
    } else if (key == "mask") {
      ok = address(value, setup.subnet_mask);
    } else if (key == "gateway") {
      ok = address(value, setup.gateway);
    } else if (key == "segment") {
      ok = address(value, setup.segment);
    } else if (key == "link" || key == "signal" || key == "alarm") {
      ok = number(value, n, 0xFFFF);
      (key == "link" ? setup.link_quality : key == "signal" ? setup.signal_level : setup.alarm_bits) =
          static_cast<std::uint16_t>(n);
    } else if (key == "firmware") {
      ok = firmware(value, setup.firmware_version);
    } else if (key == "fault") {
      const auto fault = parse_fault(value);
      ok = fault.has_value();
      if (fault) setup.faults.push_back(*fault);
    } else if (key == "churn" || key == "flap") {
      ok = number(value, n, 86400) && n >= 1;
      (key == "churn" ? setup.station_churn : setup.alarm_flap) = std::chrono::seconds(n);
    } else {
      return fail("unknown item: " + std::string(key));
    }
    if (!ok) return fail("bad value for " + std::string(key) + ": " + std::string(value));
  }
  return setup;
}

std::optional<Fault> parse_fault(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto colon = text.find(':', at);
    parts.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (parts.size() > 6) return std::nullopt;
  static constexpr std::pair<std::string_view, Fault::Kind> kKinds[] = {
      {"noreply", Fault::Kind::kNoReply},     {"late", Fault::Kind::kLateReply},
      {"checksum", Fault::Kind::kBadChecksum}, {"unknown", Fault::Kind::kUnknownType},
      {"oversize", Fault::Kind::kOversize},   {"lost", Fault::Kind::kLostReply},
      {"dup", Fault::Kind::kDuplicateReply},  {"restart", Fault::Kind::kRestart},
  };
  Fault fault;
  const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return k.first == parts[0]; });
  if (kind == std::end(kKinds)) return std::nullopt;
  fault.kind = kind->second;
  // Whole numbers, the count alone may be negative.
  const auto whole = [&](std::size_t i, long long low, long long high, long long& out) {
    if (parts.size() <= i) return true;
    const auto [p, ec] = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), out);
    return ec == std::errc() && p == parts[i].data() + parts[i].size() && out >= low && out <= high;
  };
  long long type = 0, count = -1, ms = 1500, every = 1, skip = 0;
  if (!whole(1, 0, 0xFFFF, type) || !whole(2, -1, 1'000'000, count) || !whole(3, 0, 3'600'000, ms) ||
      !whole(4, 1, 1'000'000, every) || !whole(5, 0, 1'000'000, skip)) {
    return std::nullopt;
  }
  fault.request_type = static_cast<std::uint16_t>(type);
  fault.count = static_cast<int>(count);
  fault.delay = std::chrono::milliseconds(ms);
  fault.every = static_cast<int>(every);
  fault.skip = static_cast<int>(skip);
  return fault;
}

std::optional<std::vector<DeviceSetup>> parse_device_list(std::string_view text, std::string* error) {
  std::vector<DeviceSetup> setups;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::string why;
    auto setup = parse_device(line, &why);
    if (!setup) {
      if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + why;
      return std::nullopt;
    }
    setups.push_back(std::move(*setup));
  }
  return setups;
}

}  // namespace sim
