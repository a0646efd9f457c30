#pragma once
// What every bring-up tells the firmware and learns from it: identity and
// capability records read, the settings written as configuration records,
// what the controller needs for frames prepared and the station address
// settled. The pieces are shared by both transports, which run them in
// orders of their own: the PC Card's sequence (here) collects failures as
// bits of two masks, logs them once and never fails the bring-up.

#include <cstdint>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"

namespace core {

struct ConfigurationMasks {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

ConfigurationMasks run_configuration_sequence(AdapterContext& adapter);

// What the identity reads leave behind when a record does not come.
void identity_defaults(AdapterContext& adapter);
// What each identity or capability record tells the adapter; false when the
// record is not of its expected shape (the adapter keeps its default then).
bool take_download_buffer(AdapterContext& adapter, const Record& record);    // 0xFD01
bool take_adapter_variant(AdapterContext& adapter, const Record& record);    // 0xFD03
bool take_firmware_level(AdapterContext& adapter, const Record& record);     // 0xFD21
bool take_firmware_version(AdapterContext& adapter, const Record& record);   // 0xFD20
bool take_version_extension(AdapterContext& adapter, const Record& record);  // 0xFFFE
bool take_serial(AdapterContext& adapter, const Record& record);             // 0xFD0A
bool take_identity(AdapterContext& adapter, const Record& record);           // 0xFFFF
bool take_wep_capable(AdapterContext& adapter, const Record& record);        // 0xFD4F
bool take_regulatory_domain(AdapterContext& adapter, const Record& record);  // 0xFD11
bool take_channel_mask(AdapterContext& adapter, const Record& record);       // 0xFD10
bool take_phy_type(AdapterContext& adapter, const Record& record);           // 0xFDC0
bool take_permanent_address(AdapterContext& adapter, const Record& record);  // 0xFC01

// A configuration record to write, with the PC Card's failure bit for it.
struct SettingRecord {
  Record record;
  std::uint32_t first_bit = 0;
  std::uint32_t second_bit = 0;
};
// The authentication type and, when set, the preamble mode.
std::vector<SettingRecord> authentication_records(const AdapterContext& adapter);
// The settings from the keywords, in the PC Card's order.
std::vector<SettingRecord> setting_records(const AdapterContext& adapter);
// The current address from the configured and permanent ones; true when it
// must be written to the controller.
bool settle_current_address(AdapterContext& adapter);
// The WEP keys from the keywords into the controller; on failure the adapter
// no longer counts as WEP capable.
bool load_adapter_keys(AdapterContext& adapter);

// The identity text of record 0xFFFF's data: what follows the first zero
// word, up to its end or a NUL, cut at the first ".".
std::string identity_text(const Record& identity);

}  // namespace core
