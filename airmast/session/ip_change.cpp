#include "airmast/session/ip_change.h"

#include <charconv>

#include "airmast/wire/password_field.h"

namespace airmast {

IpChange::IpChange(std::string_view own_address, const LocalConnChoice& chosen) {
  ip_text_to_bytes(own_address, ip_address);
  ip_address[3] = 0;
  gateway = ip_address;
  ip_text_to_bytes(chosen.subnet_mask, subnet_mask);
  set_ssid(chosen.ssid);
  int channel = 0;
  const auto& c = chosen.channel;
  std::from_chars(c.data(), c.data() + c.size(), channel);
  // A device may sit on channel 14, which the list does not offer: then
  // nothing is chosen and the user must pick one.
  channel_index = channel >= 1 && channel <= kChannelCount ? channel - 1 : -1;
}

bool IpChange::ok(platform::MessageBox& boxes, std::string_view caption) const {
  if (ip_address[3] == 0) {
    boxes.show("Invalid IP Address", caption, platform::MessageIcon::kStop);
    return false;
  }
  if (!password_length_valid(password)) {
    boxes.show("Invalid PASSWORD length (8 <= length < 40)", caption, platform::MessageIcon::kStop);
    return false;
  }
  // Without a choice the device would be told channel 0.
  if (channel_index < 0 || channel_index >= kChannelCount) {
    boxes.show("Select Default Channel", caption, platform::MessageIcon::kStop);
    return false;
  }
  return true;
}

}  // namespace airmast
