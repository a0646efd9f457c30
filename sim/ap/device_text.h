#pragma once
// Devices for the emulator written as text, one device a line:
//
//   127.0.9.2 type=ap ssid=lobby channel=6 mac=02:4B:00:09:00:02 password=password
//
// The address comes first; every other item is optional and may be separated
// by blanks or commas: type (ap, master, slave or 1 to 3), ssid, channel,
// mac, password, mask, gateway, segment (the /24 whose broadcasts the device
// hears), link, signal, alarm, firmware (major.minor), fault (as --fault of
// apsim takes it, for this device alone; may be given more than once). In a
// file, blank lines and lines starting with '#' are skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ap/ap_device.h"

namespace sim {

// KIND[:TYPE[:COUNT[:MS[:EVERY[:SKIP]]]]]: noreply, late, checksum, unknown,
// oversize, lost, dup or restart, for requests of TYPE (0: any), COUNT of
// them (-1: all), late ones after MS milliseconds (1500), every EVERY-th
// after the first SKIP.
std::optional<Fault> parse_fault(std::string_view text);

// Nothing, with `error` set, when the text is not a device.
std::optional<DeviceSetup> parse_device(std::string_view text, std::string* error);

// All devices of a file's text; nothing, with `error` naming the line, when
// any line is wrong.
std::optional<std::vector<DeviceSetup>> parse_device_list(std::string_view text, std::string* error);

}  // namespace sim
