/*
 * Wraps another DeviceAccess and passes each call on until one fails with ERROR_TIMEOUT. From then
 * on, calls fail without reaching it and last_error reports the timeout. new_event, called as each
 * handler begins, lets calls through again.
 */
#include "client/tray/bounded_device.h"

namespace tray {

bool BoundedDevice::check(bool ok) {
  // Other failures, such as a missing adapter, leave gave_up_ alone, so later calls still reach
  // the inner object.
  if (!ok && inner_.last_error() == ERROR_TIMEOUT) gave_up_ = true;
  return ok;
}

std::optional<std::string> BoundedDevice::find_first_match(std::string_view wanted) {
  if (gave_up_) return std::nullopt;
  auto name = inner_.find_first_match(wanted);
  check(name.has_value());
  return name;
}

bool BoundedDevice::find_first_match_ex(std::string& name, std::string& description, std::string& parameters) {
  return !gave_up_ && check(inner_.find_first_match_ex(name, description, parameters));
}

int BoundedDevice::open(const std::string& name, std::uint32_t& cookie) {
  if (gave_up_) return -1;
  const int handle = inner_.open(name, cookie);
  check(handle != -1);
  return handle;
}

bool BoundedDevice::ioctl(int handle, std::uint32_t code, std::span<std::uint8_t> buffer) {
  return !gave_up_ && check(inner_.ioctl(handle, code, buffer));
}

void BoundedDevice::close(const std::string& name, std::uint32_t cookie, int handle) {
  // A handle is always given back, even after the host stopped answering.
  inner_.close(name, cookie, handle);
}

}  // namespace tray
