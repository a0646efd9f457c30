#pragma once
// A TAP interface of the Linux kernel: Ethernet frames the stack sends on
// the interface are read from its descriptor, frames written to it are
// received by the stack. The interface exists while the device is open.
//
// What a driver behind it needs from the system's side is here too: the
// interface's hardware address and its up and carrier states, and what
// the stack asks the interface to receive (promiscuous, all-multicast and
// the multicast addresses it has joined), which the kernel keeps on the
// interface rather than telling the descriptor.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class TapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using MacAddress = std::array<std::uint8_t, 6>;

// What the stack wants the interface to receive besides its own frames and
// broadcasts.
struct ReceiveWishes {
  bool promiscuous = false;
  bool all_multicast = false;
  std::vector<MacAddress> multicast;  // in the kernel's order
  bool operator==(const ReceiveWishes&) const = default;
};

class TapDevice {
 public:
  // Creates the TAP interface `name` (at most 15 characters); the descriptor
  // never blocks. Throws TapError saying why not (no /dev/net/tun, not
  // allowed, the name taken by an interface of another kind).
  explicit TapDevice(const std::string& name);
  ~TapDevice();
  TapDevice(const TapDevice&) = delete;
  TapDevice& operator=(const TapDevice&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Throw TapError when the kernel refuses.
  void set_hardware_address(const MacAddress& address);
  void set_up(bool up);
  void set_carrier(bool carrier);

  // The next frame the stack sent, or nothing when none waits; the bytes
  // stay valid until the next read.
  std::optional<std::span<const std::uint8_t>> read_frame();
  // Hands a received frame to the stack; false when the kernel dropped it.
  bool write_frame(std::span<const std::uint8_t> frame);

  // Works wherever the interface is: it may be moved to another network
  // namespace after it was made.
  ReceiveWishes receive_wishes() const;

 private:
  template <typename F>
  auto in_namespace(F&& act) const;
  ReceiveWishes read_receive_wishes() const;

  int fd_ = -1;
  std::string name_;
  std::vector<std::uint8_t> room_;  // what read_frame reads into
};

// Whether this process may create TAP interfaces; `why` says why not.
bool tap_available(std::string* why = nullptr);

}  // namespace platform
