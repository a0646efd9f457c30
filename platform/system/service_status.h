#pragma once
// The service control manager as the client programs ask it: the current
// state of a service by its name. No such manager runs here, so a service's
// state stands as a file in the runtime folder, services/<NAME>, holding the
// state's number or its name ("RUNNING", "STOPPED", ...); whoever plays the
// service (a test, scripts/run, a user) switches it by writing that file.
// No file: the service is not installed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum ServiceState : std::uint32_t {
  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,
  SERVICE_CONTINUE_PENDING = 5,
  SERVICE_PAUSE_PENDING = 6,
  SERVICE_PAUSED = 7,
};

// The state of service `name`, or nothing when it is not installed (or its
// file says no state we know).
std::optional<std::uint32_t> query_service_state(std::string_view name);

// Writes the service's state, or removes the service when `state` is empty.
// False when the file cannot be written.
bool set_service_state(std::string_view name, std::optional<std::uint32_t> state);

}  // namespace platform
