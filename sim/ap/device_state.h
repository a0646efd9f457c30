#pragma once
// The emulator's state file: the record each device keeps, so that a
// configuration applied in one run is there in the next. One line a device:
// the address it was given at start, then its record in hexadecimal.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/ap/device_record.h"

namespace sim {

using DeviceState = std::vector<std::pair<std::string, ConfigRecord>>;

// The records of a state file by address. Lines that are not a whole
// record, or hold one a device would refuse, are skipped; a missing file is
// an empty state.
std::map<std::string, ConfigRecord> read_device_state(const std::string& path);
// Through a temporary file and a rename: a crash leaves the old file or the
// new one. False, with `error` set, when it could not be written.
bool write_device_state(const std::string& path, const DeviceState& devices, std::string* error = nullptr);

}  // namespace sim
