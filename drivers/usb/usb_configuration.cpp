/*
 * Builds the step list that the adapter's step machine runs to configure the USB adapter, and runs
 * it. The list starts with a fixed series of record reads, each handing its parsed record to a
 * core take function that stores values in the adapter context. Writes follow for the station
 * address, the authentication and preamble records and every setting, and two local steps end the
 * list. Each write's bytes are made by its prepare hook only when the step is reached, so they
 * reflect what the earlier reads stored. The lambdas keep a reference to the adapter, which must
 * outlive the steps.
 */
#include "drivers/usb/usb_configuration.h"

#include <algorithm>
#include <array>

#include "drivers/core/adapter/configuration_sequence.h"

namespace usb {

namespace {

using Take = bool (*)(core::AdapterContext&, const core::Record&);

// A read whose record the core takes; one of the wrong shape leaves the
// adapter's default, a failed one ends the sequence.
Step read_step(UsbAdapterContext& a, std::uint16_t id, Take take, NDIS_STATUS failure = 0) {
  // A failed request returns the step's own failure code when one was given, otherwise the
  // request's status. Data that does not parse as a record returns that code or
  // NDIS_STATUS_FAILURE.
  return read_record_step(id, [&a, take, failure](const RequestResult& r) {
    const NDIS_STATUS failed = failure != 0 ? failure : NDIS_STATUS_FAILURE;
    if (r.status != NDIS_STATUS_SUCCESS) return failure != 0 ? failure : r.status;
    const auto record = core::Record::parse(r.data);
    if (!record) return failed;
    take(a, *record);
    return NDIS_STATUS_SUCCESS;
  });
}

// A write whose record is made when the step is reached, from what the
// reads before it left in the adapter.
Step write_step(std::uint16_t id, std::function<std::optional<core::Record>()> make) {
  // The step starts with an id-only record; prepare overwrites its bytes with make's record when
  // the step is reached.
  Step s = write_record_step(core::Record{id, {}});
  s.prepare = [make = std::move(make)](Step& step) {
    const auto record = make();
    // When make yields nothing, prepare returns false and leaves the step's bytes unchanged.
    if (!record) return false;
    step.bytes = record->emit();
    return true;
  };
  return s;
}

// The settings the USB firmware takes first, in its order; the rest follow
// in the PC Card's.
constexpr std::array<std::uint16_t, 10> kLeadingSettings = {
    core::rid::kApDensity,    core::rid::kMaxDataLength,           core::rid::kPowerManagement,
    core::rid::kPowerSaveLevel, core::rid::kRtsThreshold,          core::rid::kFragmentationThreshold,
    core::rid::kTxRateMask,   core::rid::kSupportedRates,          core::rid::kStationName,
    core::rid::kDesiredSsid};

// The ten leading ids come first, then each other setting id in setting_records order, each only
// once; a setting already in the leading list keeps its leading position.
std::vector<std::uint16_t> setting_order(const core::AdapterContext& a) {
  std::vector<std::uint16_t> ids(kLeadingSettings.begin(), kLeadingSettings.end());
  for (const core::SettingRecord& s : core::setting_records(a)) {
    if (std::find(ids.begin(), ids.end(), s.record.id) == ids.end()) ids.push_back(s.record.id);
  }
  return ids;
}

std::optional<core::Record> setting(const core::AdapterContext& a, std::uint16_t id) {
  // Returns the first setting with this id, or nullopt; it is called anew for each write step, so
  // the record reflects the adapter at that moment.
  for (core::SettingRecord& s : core::setting_records(a)) {
    if (s.record.id == id) return std::move(s.record);
  }
  return std::nullopt;
}

}  // namespace

StepList configuration_steps(UsbAdapterContext& a) {
  namespace rid = core::rid;
  // Identity defaults are set before any step runs, so a take function can overwrite them.
  core::identity_defaults(a);
  StepList steps;
  // Only these first two reads turn a failure into NDIS_STATUS_DEVICE_FAILED.
  steps.push_back(read_step(a, rid::kAdapterVariant, core::take_adapter_variant, NDIS_STATUS_DEVICE_FAILED));
  steps.push_back(read_step(a, rid::kDownloadBuffer, core::take_download_buffer, NDIS_STATUS_DEVICE_FAILED));
  steps.push_back(read_step(a, rid::kFirmwareLevel, core::take_firmware_level));
  steps.push_back(read_step(a, rid::kFirmwareVersion, core::take_firmware_version));
  steps.push_back(read_step(a, rid::kFirmwareVersionExtension, core::take_version_extension));
  steps.push_back(read_step(a, rid::kIdentity, core::take_identity));
  steps.push_back(read_step(a, rid::kAdapterSerial, core::take_serial));
  steps.push_back(read_step(a, rid::kRegulatoryDomains, core::take_regulatory_domain));
  steps.push_back(read_step(a, rid::kChannelMask, core::take_channel_mask));
  steps.push_back(read_step(a, rid::kPhyType, core::take_phy_type));
  steps.push_back(read_step(a, rid::kStationAddress, core::take_permanent_address));
  steps.push_back(read_step(a, rid::kWepCapable, core::take_wep_capable));
  // No address record is made when settle_current_address fails.
  steps.push_back(write_step(rid::kStationAddress, [&a]() -> std::optional<core::Record> {
    if (!core::settle_current_address(a)) return std::nullopt;
    return core::bytes_record(rid::kStationAddress, a.current_address);
  }));
  // Authentication and preamble depend on the firmware level read above.
  for (const std::uint16_t id : {rid::kAuthenticationType, rid::kPreambleMode}) {
    steps.push_back(write_step(id, [&a, id]() -> std::optional<core::Record> {
      for (core::SettingRecord& s : core::authentication_records(a)) {
        if (s.record.id == id) return std::move(s.record);
      }
      return std::nullopt;
    }));
  }
  // The set and order of setting ids are fixed here, when the list is built, even though each
  // record's contents are made later.
  for (const std::uint16_t id : setting_order(a)) {
    steps.push_back(write_step(id, [&a, id] { return setting(a, id); }));
  }
  steps.push_back(local_step(rid::kWepFlags, [&a] {
    // Keys are loaded only when the earlier WEP-capability read set wep_capable; otherwise the
    // step succeeds without touching keys.
    if (!a.wep_capable) return NDIS_STATUS_SUCCESS;
    return core::load_adapter_keys(a) ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
  }));
  steps.push_back(local_step(rid::kCurrentBssid, [&a] {
    a.current_bssid = {};
    return NDIS_STATUS_SUCCESS;
  }));
  return steps;
}

bool run_configuration(core::AdapterContext& adapter) {
  auto& a = static_cast<UsbAdapterContext&>(adapter);
  // The cast requires the context to be a UsbAdapterContext.
  return a.machine.start(configuration_steps(a), true) == NDIS_STATUS_SUCCESS;
}

}  // namespace usb
