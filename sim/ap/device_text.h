#pragma once
// Devices for the emulator written as text, one device a line:
//
//   127.0.9.2 type=ap ssid=lobby channel=6 mac=02:4B:00:09:00:02 password=password
//
// The address comes first; every other item is optional and may be separated
// by blanks or commas: type (ap, master, slave or 1 to 3), ssid, channel,
// mac, password, mask, gateway, segment (the /24 whose broadcasts the device
// hears), link, signal, alarm, firmware (major.minor). In a file, blank lines
// and lines starting with '#' are skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ap/ap_device.h"

namespace sim {

// Nothing, with `error` set, when the text is not a device.
std::optional<DeviceSetup> parse_device(std::string_view text, std::string* error);

// All devices of a file's text; nothing, with `error` naming the line, when
// any line is wrong.
std::optional<std::vector<DeviceSetup>> parse_device_list(std::string_view text, std::string* error);

}  // namespace sim
