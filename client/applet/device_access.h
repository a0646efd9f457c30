#pragma once
// How the applet's pages reach the driver: every use is one short exchange
// (find the adapter, open it, a few requests, close it). The port is what
// the pages expect of KORALIOC; KoralIoc is the real library behind it and
// tests put a scripted driver or a running host behind the same port.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace applet {

class DeviceAccess {
 public:
  virtual ~DeviceAccess() = default;
  // MacFindFirstMatch: the name to open for an adapter whose description
  // holds `wanted` (any of ours when empty), nullopt when none is present.
  virtual std::optional<std::string> find_first_match(std::string_view wanted) = 0;
  // MacFindFirstMatchEx: name and description preset with what is wanted
  // (or empty); on a match they hold the device name, the description and
  // the parameters key path.
  virtual bool find_first_match_ex(std::string& name, std::string& description, std::string& parameters) = 0;
  // MacOpen: a handle, or -1.
  virtual int open(const std::string& name, std::uint32_t& cookie) = 0;
  // MacIoctl: the buffer is written and read in the one call.
  virtual bool ioctl(int handle, std::uint32_t code, std::span<std::uint8_t> buffer) = 0;
  virtual void close(const std::string& name, std::uint32_t cookie, int handle) = 0;
  // The system's last error code after a failed call.
  virtual std::uint32_t last_error() const = 0;
};

// KORALIOC itself.
class KoralIoc final : public DeviceAccess {
 public:
  std::optional<std::string> find_first_match(std::string_view wanted) override;
  bool find_first_match_ex(std::string& name, std::string& description, std::string& parameters) override;
  int open(const std::string& name, std::uint32_t& cookie) override;
  bool ioctl(int handle, std::uint32_t code, std::span<std::uint8_t> buffer) override;
  void close(const std::string& name, std::uint32_t cookie, int handle) override;
  std::uint32_t last_error() const override;
};

// One exchange with the adapter: found and opened on construction, closed
// when it goes out of scope.
class DeviceExchange {
 public:
  DeviceExchange(DeviceAccess& device, std::string_view wanted_description);
  ~DeviceExchange();
  DeviceExchange(const DeviceExchange&) = delete;
  DeviceExchange& operator=(const DeviceExchange&) = delete;

  bool is_open() const { return handle_ != -1; }
  bool request(std::uint32_t code, std::span<std::uint8_t> buffer);
  std::uint32_t last_error() const { return device_.last_error(); }
  void close();

 private:
  DeviceAccess& device_;
  std::string name_;
  std::uint32_t cookie_ = 0;
  int handle_ = -1;
};

// What a sequence of requests came to: the step that failed (0 when none)
// with the system's last error code, or no adapter to send to at all.
struct ApplyResult {
  int failed_step = 0;
  std::uint32_t error = 0;
  bool adapter_found = true;
  bool ok() const { return adapter_found && failed_step == 0; }
};

// MIB records as the pages send them: u32 object, u32 status (left as it
// is), u32 length, data.
inline constexpr std::size_t kMibHeaderBytes = 12;
// A one-byte value in a 16-byte record.
std::vector<std::uint8_t> mib_byte_record(std::uint32_t object, std::uint8_t value);
// `data` in a record of 12 + `data_bytes` bytes (zero-padded), length = `length`.
std::vector<std::uint8_t> mib_data_record(std::uint32_t object, std::span<const std::uint8_t> data,
                                          std::size_t data_bytes, std::uint32_t length);

void put_u32(std::span<std::uint8_t> at, std::uint32_t value);
std::uint32_t get_u32(std::span<const std::uint8_t> at);

}  // namespace applet
