#pragma once
// The second page: 802.1X through a RADIUS server, three pass-through
// addresses, the SMS server and the built-in DHCP server with its lease.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "airmast/pages/page_context.h"
#include "airmast/wire/ap_config_record.h"

namespace airmast {

inline constexpr std::array<const char*, 2> kUseNames = {"Disabled", "Enabled"};

class TabTwo {
 public:
  static constexpr std::size_t kSecretSent = ap_layout::kSecretArea;

  // Every value of the page, as its controls hold them.
  struct Values {
    std::optional<int> radius_use;  // list index: 0 "Disabled", 1 "Enabled"
    std::string secret;
    Ipv4Bytes radius_server{}, accounting_server{};
    int tx_period = 0, reauth_max = 0, quiet_period = 0;
    std::optional<int> reauth_enabled;
    int reauth_period = 0;
    int max_req = 0, supplicant_timeout = 0, server_timeout = 0;
    std::int64_t idle_timeout = 0;
    std::array<Ipv4Bytes, 3> pass_ip{};
    std::optional<int> sms_use;
    Ipv4Bytes sms_server{};
    std::optional<int> dhcp_use;
    Ipv4Bytes dhcp_begin{}, dhcp_end{}, dns_server{};
    int lease_days = 0, lease_hours = 0, lease_minutes = 0;
    friend bool operator==(const Values&, const Values&) = default;
  };

  explicit TabTwo(PageContext context) : context_(std::move(context)) {}

  bool load(const ApConfigRecord& record);
  void enable(bool on);

  // The user's edits; `check` then tells whether a box holds a number
  // outside its range, naming the box.
  Values& edit() { return values_; }
  const Values& values() const { return values_; }
  // Each number against its box's range; the first one outside shows its
  // message and returns false.
  bool check();
  // "Apply Changes" on this page: the lease check.
  bool apply_check();
  void default_value();
  bool fill(ApConfigRecord& record);
  void undo() { values_ = snapshot_; }

  bool buttons_enabled() const { return buttons_enabled_; }
  bool radius_group_enabled() const { return values_.radius_use.value_or(0) == 1; }
  bool reauth_period_enabled() const {
    return radius_group_enabled() && values_.reauth_enabled.value_or(0) == 1;
  }
  bool dhcp_group_enabled() const { return values_.dhcp_use.value_or(0) == 1; }
  bool sms_server_enabled() const { return values_.sms_use.value_or(0) == 1; }
  std::uint32_t lease_seconds() const;

 private:
  PageContext context_;
  Values values_;
  Values snapshot_;
  // The lease days as the device sent them: more than the box takes, but
  // the device's own value goes back as it came.
  int received_lease_days_ = 0;
  bool buttons_enabled_ = false;
};

}  // namespace airmast
