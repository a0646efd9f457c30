/*
 * Renders an adapter's state and its error log as indented text, one item per line. The value of
 * each line is padded so that all values line up in one column. The functions keep no state and
 * only build strings, so they can be called in any order.
 */
#include "apps/koralhost/adapter_report.h"

#include <cstdio>
#include <sstream>

namespace koralhost {

namespace {

// Writes zero-padded upper-case hex after 0x: hex(0x1A, 4) gives 0x001A, and width 1 adds no
// padding.
std::string hex(std::uint32_t v, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", width, v);
  return text;
}

// Pads "  name" with spaces to 24 characters so that values start in one column; a longer name
// would be cut at 24.
std::string line(const std::string& name, const std::string& value) {
  std::string out = "  " + name;
  out.resize(24, ' ');
  return out + value + "\n";
}

}  // namespace

std::string format_address(const core::MacAddress& a) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

std::string format_firmware_version(std::uint32_t v) {
  std::ostringstream out;
  // The middle bytes form a dotted version and the top byte is the build: 0x05010203 gives "1.2.3
  // build 5 (0x05010203)".
  out << ((v >> 16) & 0xFF) << '.' << ((v >> 8) & 0xFF) << '.' << (v & 0xFF) << " build " << (v >> 24) << " ("
      << hex(v, 8) << ')';
  return out.str();
}

std::string link_state_name(std::uint16_t state) {
  switch (state) {
    case core::link::kDown: return "down (0)";
    case core::link::kConnected: return "connected (1)";
    case core::link::kSearching: return "searching (4)";
    case core::link::kStartedOrOutOfRange: return "started, or out of range (5)";
    case core::link::kSilent: return "adapter silent (6)";
    default: return "unknown (" + std::to_string(state) + ")";
  }
}

std::string describe_adapter(const core::AdapterContext& a) {
  std::string out;
  out += line("permanent address", format_address(a.permanent_address));
  out += line("current address", format_address(a.current_address));
  out += line("firmware identity", a.firmware_identity.empty() ? "(none)" : a.firmware_identity);
  out += line("firmware version", format_firmware_version(a.firmware_version));
  std::string serial;
  // Bytes outside printable ASCII are shown as dots.
  for (auto c : a.serial) serial.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
  out += line("serial", serial);
  std::string channels;
  // Bit ch-1 stands for channel ch, so mask 0x0005 lists channels 1,3; set bits above channel 14
  // show only in the hex.
  for (int ch = 1; ch <= 14; ++ch) {
    if (a.channel_mask & (1u << (ch - 1))) channels += (channels.empty() ? "" : ",") + std::to_string(ch);
  }
  out += line("channel mask", hex(a.channel_mask, 4) + " (channels " + (channels.empty() ? "none" : channels) + ")");
  out += line("regulatory domain", hex(a.regulatory_domain, 2));
  out += line("network type", std::to_string(a.network_type) + " (port type " + std::to_string(a.port_type) + ")");
  out += line("SSID", a.ssid.empty() ? "(empty)" : a.ssid);
  out += line("radio", a.radio_enabled() ? "on" : "off");
  out += line("link state", link_state_name(a.link_state));
  out += line("media", a.disconnect_reported ? "disconnected" : "connected");
  return out;
}

std::string describe_error_log(const std::vector<platform::ErrorLogEntry>& log) {
  if (log.empty()) return "  none\n";
  std::string out;
  for (const auto& entry : log) {
    out += "  " + hex(entry.code, 8);
    for (std::size_t i = 0; i < entry.values.size(); ++i) {
      // The values follow the code unpadded, for example "  0x00000010  values 0x1 0xFF".
      out += (i == 0 ? "  values " : " ") + hex(entry.values[i], 1);
    }
    out += "\n";
  }
  return out;
}

}  // namespace koralhost
