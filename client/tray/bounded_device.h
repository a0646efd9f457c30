#pragma once
// KORALIOC for the tray's handlers: every call waits on the driver host
// within one time limit, and once a call of a handler has run into it the
// handler's later calls fail at once (as a vanished adapter does) instead of
// each waiting out the limit again. So however slow the host, the tray's
// loop is held at most one time limit per event.

#include "client/applet/device_access.h"

namespace tray {

inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;

class BoundedDevice final : public applet::DeviceAccess {
 public:
  explicit BoundedDevice(applet::DeviceAccess& inner) : inner_(inner) {}

  // A handler begins: the host is asked again.
  void new_event() { gave_up_ = false; }
  bool gave_up() const { return gave_up_; }

  std::optional<std::string> find_first_match(std::string_view wanted) override;
  bool find_first_match_ex(std::string& name, std::string& description, std::string& parameters) override;
  int open(const std::string& name, std::uint32_t& cookie) override;
  bool ioctl(int handle, std::uint32_t code, std::span<std::uint8_t> buffer) override;
  void close(const std::string& name, std::uint32_t cookie, int handle) override;
  std::uint32_t last_error() const override { return gave_up_ ? ERROR_TIMEOUT : inner_.last_error(); }

 private:
  // Remembers a failure that took the whole time limit.
  bool check(bool ok);

  applet::DeviceAccess& inner_;
  bool gave_up_ = false;
};

}  // namespace tray
