/*
 * Moves the second page's RADIUS, DHCP and authentication-server settings between a record and its
 * values. load checks the RADIUS, reauth, DHCP and server flags in that order; the first bad one
 * shows its message and ends the load, keeping what was stored before it, with no snapshot taken
 * and the buttons unchanged. check tests every number box against kNumberBoxes, and apply_check
 * and fill both run it before anything is accepted or written. A group that is off is zeroed on
 * load and sent zeroed by fill, except the lease, which is sent as 1; fill retakes the undo
 * snapshot.
 */
#include "airmast/pages/tab_two.h"

namespace airmast {

namespace {

// The number boxes of the page with their ranges.
struct NumberBoxRange {
  const char* label;
  // A pointer to member lets one loop in check read each box through values_.*field.
  int TabTwo::Values::*field;
  long long low, high;
};

// The 255 and 65535 bounds match the 8-bit and 16-bit fields fill casts these values into; the
// lease parts bound hours to 0..23 and minutes to 0..59.
constexpr NumberBoxRange kNumberBoxes[] = {
    {"Tx Period", &TabTwo::Values::tx_period, 0, 255},
    {"ReauthMax", &TabTwo::Values::reauth_max, 0, 255},
    {"Quiet Period", &TabTwo::Values::quiet_period, 0, 255},
    {"ReAuth Period", &TabTwo::Values::reauth_period, 0, 65535},
    {"MaxReq", &TabTwo::Values::max_req, 0, 255},
    {"Supplicant Timeout", &TabTwo::Values::supplicant_timeout, 0, 255},
    {"Server Timeout", &TabTwo::Values::server_timeout, 0, 255},
    {"Lease Duration days", &TabTwo::Values::lease_days, 0, 99},
    {"Lease Duration hours", &TabTwo::Values::lease_hours, 0, 23},
    {"Lease Duration minutes", &TabTwo::Values::lease_minutes, 0, 59},
};

// For example, "Tx Period: enter a number between 0 and 255."
std::string range_message(const char* label, long long low, long long high) {
  return std::string(label) + ": enter a number between " + std::to_string(low) + " and " + std::to_string(high) +
         ".";
}

}  // namespace

bool TabTwo::load(const ApConfigRecord& r) {
  if (r.radius_server_use > 1) {
    context_.information(format_message("Invalid RADIUS Flag = %d", r.radius_server_use));
    return false;
  }
  // Checked even with RADIUS off: the flag must make sense either way.
  if (r.reauth_enabled > 1) {
    context_.information(format_message("Invalid RADIUS reAuthEnabled = %d", r.reauth_enabled));
    return false;
  }
  Values& v = values_;
  v.radius_use = r.radius_server_use;
  if (r.radius_server_use == 1) {
    v.radius_server = r.radius_server;
    v.accounting_server = r.accounting_server;
    v.secret = r.secret;  // the bytes its length names, never past its area
    v.tx_period = r.tx_period;
    v.reauth_max = r.reauth_max;
    v.quiet_period = r.quiet_period;
    v.reauth_enabled = r.reauth_enabled;
    // The period is kept only when reauthentication is on; otherwise it reads 0.
    v.reauth_period = r.reauth_enabled == 1 ? r.reauth_period : 0;
    v.max_req = r.max_req;
    v.supplicant_timeout = r.supplicant_timeout;
    v.server_timeout = r.server_timeout;
    v.idle_timeout = r.idle_timeout;
  } else {
    v.secret.clear();
    v.radius_server = v.accounting_server = Ipv4Bytes{};
    v.tx_period = v.reauth_max = v.quiet_period = v.reauth_period = 0;
    v.max_req = v.supplicant_timeout = v.server_timeout = 0;
    v.idle_timeout = 0;
    // Reset rather than 0, so the reauth list shows no selection while RADIUS is off.
    v.reauth_enabled.reset();
  }
  v.pass_ip = r.pass_ip;
  if (r.dhcp_server_use > 1) {
    context_.information(format_message("Invalid DHCP Server = %d", static_cast<std::int32_t>(r.dhcp_server_use)));
    return false;
  }
  v.dhcp_use = static_cast<int>(r.dhcp_server_use);
  if (r.dhcp_server_use == 1) {
    v.dhcp_begin = r.dhcp_begin;
    v.dhcp_end = r.dhcp_end;
    v.dns_server = r.dns_server;
    // For example, 90061 s gives 1 day, 3661 s left gives 1 hour, and 61 s left gives 1 minute;
    // the spare second is dropped. Days can reach 49710, far above the box's 99.
    const std::uint32_t s = r.lease_duration;
    const std::uint32_t days = s / 86400;
    const std::uint32_t hours = (s - days * 86400) / 3600;
    v.lease_days = static_cast<int>(days);
    v.lease_hours = static_cast<int>(hours);
    v.lease_minutes = static_cast<int>((s - days * 86400 - hours * 3600) / 60);
  } else {
    v.dhcp_begin = v.dhcp_end = v.dns_server = Ipv4Bytes{};
    v.lease_days = v.lease_hours = v.lease_minutes = 0;
  }
  // Remembered so that check lets an unedited day count above 99 through; it is 0 when DHCP is
  // off.
  received_lease_days_ = v.lease_days;
  if (r.sms_server_use > 1) {
    context_.information(format_message("Invalid USE Authentication Server = %d", r.sms_server_use));
    return false;
  }
  v.sms_use = r.sms_server_use;
  v.sms_server = r.sms_server_use == 1 ? r.sms_server : Ipv4Bytes{};
  snapshot_ = values_;
  buttons_enabled_ = true;
  return true;
}

void TabTwo::enable(bool on) {
  // enable(true) changes nothing; only disabling clears the values, the received days and the
  // buttons.
  if (on) return;
  values_ = Values{};
  received_lease_days_ = 0;
  buttons_enabled_ = false;
}

bool TabTwo::check() {
  for (const auto& box : kNumberBoxes) {
    const int value = values_.*box.field;
    // A days value equal to the one received skips the range test, so a device's large count goes
    // back unchanged unless it is edited.
    if (box.field == &Values::lease_days && value == received_lease_days_) continue;
    if (value < box.low || value > box.high) {
      context_.error(range_message(box.label, box.low, box.high));
      return false;
    }
  }
  // Idle Timeout has its own range, the full span of the 32-bit field it is sent in.
  if (values_.idle_timeout < 0 || values_.idle_timeout > 0xFFFFFFFFll) {
    context_.error(range_message("Idle Timeout", 0, 0xFFFFFFFFll));
    return false;
  }
  return true;
}

std::uint32_t TabTwo::lease_seconds() const {
  // Days as a device may send them reach past what an int holds in seconds.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(values_.lease_days) * 86400 +
                                    values_.lease_hours * 3600 + values_.lease_minutes * 60);
}

bool TabTwo::apply_check() {
  if (!check()) return false;
  // fill runs only check, so this test of a zero lease (for example, 0 days, 0 hours, 0 minutes)
  // runs only where apply_check is called.
  if (dhcp_group_enabled() && lease_seconds() == 0) {
    context_.error("Invalid Lease Duration(Lease Duration > 1 Minute)");
    return false;
  }
  return true;
}

// Sets only the RADIUS timing values and reauth; the servers, secret, DHCP and server fields are
// left as they are.
void TabTwo::default_value() {
  Values& v = values_;
  v.tx_period = 30;
  v.reauth_max = 2;
  v.quiet_period = 60;
  v.reauth_period = 3600;
  v.max_req = 2;
  v.supplicant_timeout = 30;
  v.server_timeout = 30;
  v.idle_timeout = 180;
  v.reauth_enabled = 1;
}

bool TabTwo::fill(ApConfigRecord& r) {
  // A box out of range ends the call before any field of the record is written.
  if (!check()) return false;
  const Values& v = values_;
  if (radius_group_enabled()) {
    r.radius_server_use = 1;
    r.radius_server = v.radius_server;
    r.accounting_server = v.accounting_server;
    // The secret is cut to kSecretSent bytes, and its length byte is taken from the cut text.
    r.secret = v.secret.substr(0, kSecretSent);
    r.secret_length = static_cast<std::uint8_t>(r.secret.size());
    r.tx_period = static_cast<std::uint8_t>(v.tx_period);
    r.reauth_max = static_cast<std::uint8_t>(v.reauth_max);
    r.quiet_period = static_cast<std::uint8_t>(v.quiet_period);
    // No reauth selection is sent as 0, which also makes the period below go as 0.
    r.reauth_enabled = static_cast<std::uint8_t>(v.reauth_enabled.value_or(0));
    r.reauth_period = r.reauth_enabled == 1 ? static_cast<std::uint16_t>(v.reauth_period) : 0;
    r.max_req = static_cast<std::uint8_t>(v.max_req);
    r.supplicant_timeout = static_cast<std::uint8_t>(v.supplicant_timeout);
    r.server_timeout = static_cast<std::uint8_t>(v.server_timeout);
    r.idle_timeout = static_cast<std::uint32_t>(v.idle_timeout);
  } else {
    r.radius_server_use = 0;
    r.radius_server = r.accounting_server = Ipv4Bytes{};
    r.secret.clear();
    r.secret_length = 0;
    r.tx_period = r.reauth_max = r.quiet_period = r.reauth_enabled = 0;
    r.reauth_period = 0;
    r.max_req = r.supplicant_timeout = r.server_timeout = 0;
    r.idle_timeout = 0;
  }
  r.pass_ip = v.pass_ip;
  if (dhcp_group_enabled()) {
    r.dhcp_server_use = 1;
    r.dhcp_begin = v.dhcp_begin;
    r.dhcp_end = v.dhcp_end;
    r.dns_server = v.dns_server;
    r.lease_duration = lease_seconds();
  } else {
    r.dhcp_server_use = 0;
    r.dhcp_begin = r.dhcp_end = r.dns_server = Ipv4Bytes{};
    // With DHCP off the lease goes as 1, not 0.
    r.lease_duration = 1;
  }
  r.sms_server_use = sms_server_enabled() ? 1 : 0;
  r.sms_server = sms_server_enabled() ? v.sms_server : Ipv4Bytes{};
  // Retaken here, so a later undo returns to the values just sent.
  snapshot_ = values_;
  return true;
}

}  // namespace airmast
