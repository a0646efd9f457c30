#pragma once
// The IP change dialog: a device found outside the PC's own network cannot
// be reached directly, so it is given an address (and SSID and channel)
// inside it. Modal, run by the local connection dialog.

#include <string>

#include "airmast/session/settings.h"
#include "airmast/wire/address_text.h"
#include "platform/ui/message_box.h"

namespace airmast {

class IpChange {
 public:
  static constexpr std::size_t kMaxSsid = 32;
  static constexpr int kChannelCount = 13;  // the list offers "1" to "13"
  static constexpr const char* kExplanation =
      "This IP address is not local IP address.\nMust change the configuration to new configuration.";

  // Presets: the own /24 with a last number of 0 as address and gateway
  // (the user must finish it), and the SSID, channel and mask of the device
  // chosen in the local connection dialog.
  IpChange(std::string_view own_address, const LocalConnChoice& chosen);

  Ipv4Bytes ip_address{};
  Ipv4Bytes subnet_mask{};
  Ipv4Bytes gateway{};
  // Position in the channel list (channel - 1), -1 when nothing is chosen.
  int channel_index = -1;
  std::string password;

  const std::string& ssid() const { return ssid_; }
  // The field takes at most 32 characters, as its edit control did.
  void set_ssid(std::string_view text) { ssid_ = std::string(text.substr(0, kMaxSsid)); }
  int channel() const { return channel_index + 1; }

  // Refuses an address ending in 0, a password of the wrong length and a
  // missing channel, each with its message; true when the dialog may close.
  bool ok(platform::MessageBox& boxes, std::string_view caption) const;

 private:
  std::string ssid_;
};

// Runs the dialog modally; true when it was closed with an accepted "OK".
class IpChangePrompt {
 public:
  virtual ~IpChangePrompt() = default;
  virtual bool run(IpChange& dialog) = 0;
};

}  // namespace airmast
