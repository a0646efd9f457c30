/*
 * Builds one complete ApConfigRecord with plausible values in every field, and a Boxes pair whose
 * PageContext shows its messages through a recording box, so a test can read back each message a
 * page displayed.
 */
#pragma once
// A good record as a device sends it, and the boxes the pages show.

#include "airmast/pages/page_context.h"
#include "airmast/wire/ap_config_record.h"

namespace airmast::testing {

inline ApConfigRecord good_record() {
  ApConfigRecord r;
  r.ssid = LengthText::of("lobby");
  r.default_channel = 6;
  r.ap_type = 1;
  r.hardware_version = 2;
  r.ip_address = {192, 168, 1, 5};
  r.subnet_mask = {255, 255, 255, 0};
  r.gateway = {192, 168, 1, 1};
  r.mac = {0x00, 0x60, 0xB3, 0x01, 0x02, 0x03};
  r.description = LengthText::of("Hall");
  r.privacy_invoked = 1;
  r.wep_default_key = 2;
  r.porm = 2;
  r.passphrase = LengthText::of("koralwep");
  r.keys = {LengthText::of("01:02:03:04:05"), LengthText::of("11:12:13:14:15"), LengthText::of("21:22:23:24:25"),
            LengthText::of("a1:B2:c3:D4:e5")};
  r.firmware_date = "2002/05/14";
  // High byte major, low byte minor: 0x0204 is version 2.4, the same {2, 4} the firmware tests
  // pass to FirmwareImage::build.
  r.firmware_version = 0x0204;
  r.firmware_name = LengthText::of("rom.elf");
  r.dhcp_server_use = 1;
  r.dhcp_begin = {192, 168, 1, 100};
  r.dhcp_end = {192, 168, 1, 199};
  r.dns_server = {192, 168, 1, 2};
  // 90061 seconds is 86400 + 3600 + 60 + 1: one day, one hour, one minute and one second.
  r.lease_duration = 90061;
  r.options = {"100", "1", "false", "true", "2", "3", "100", "1", "2", "1", "2", "5.5", "11"};
  r.power_control = 3;
  r.allowed.address_count = 1;
  r.allowed.addresses[0] = {0x02, 0, 0, 0, 0, 0xA1};
  r.radius_server_use = 1;
  // Six, the length of "s3cr3t" below.
  r.secret_length = 6;
  r.secret = "s3cr3t";
  r.radius_server = {10, 0, 0, 1};
  r.accounting_server = {10, 0, 0, 2};
  r.tx_period = 30;
  r.reauth_max = 2;
  r.quiet_period = 60;
  r.reauth_enabled = 1;
  r.reauth_period = 3600;
  r.max_req = 2;
  r.supplicant_timeout = 30;
  r.server_timeout = 30;
  r.idle_timeout = 180;
  r.pass_ip = {Ipv4Bytes{10, 1, 1, 1}, Ipv4Bytes{}, Ipv4Bytes{10, 3, 3, 3}};
  r.sms_server_use = 1;
  r.sms_server = {10, 0, 0, 7};
  return r;
}

struct Boxes {
  platform::RecordingMessageBox boxes;
  // The caption function returns "Airmast", the same as the emulated rigs use.
  PageContext context{boxes, [] { return std::string_view("Airmast"); }};
};

}  // namespace airmast::testing
