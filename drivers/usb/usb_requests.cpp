/*
 * Answers the USB adapter's own queries and sets: a few general identifiers, the power set, and
 * the 802.11 identifiers once firmware_level reaches kWirelessFirmwareLevel. Each handler either
 * answers at once from the adapter's fields or returns a StepPlan, which holds record reads,
 * writes and commands for the machine plus a finish that turns their answers into the outcome.
 * own_request is the entry for both; transport_requests gives the core hooks that run any plan at
 * once through run_now. port_disable and take_scan_information serve the miniport's halt, shutdown
 * and inbox paths. requests_tick forgets the cached signal level, so the next query reads it
 * afresh.
 */
#include "drivers/usb/usb_requests.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/link/media_state.h"
#include "drivers/core/transmit/transmit_path.h"
#include "drivers/core/wep/wep_key_loading.h"
#include "drivers/usb/koralusb.h"
#include "drivers/usb/usb_oids.h"
#include "drivers/usb/usb_scan.h"
#include "drivers/usb/usb_steps.h"

namespace usb {

namespace {

using core::RequestOutcome;
using Buffer = std::span<std::uint8_t>;

constexpr std::uint32_t kPhysicalMediumWirelessLan = 1;
constexpr std::uint32_t kDeviceStateWorking = 1;
constexpr std::uint32_t kDeviceStateOff = 4;
constexpr std::uint32_t kPortDisableTimeLimit = 100;
constexpr std::uint32_t kSsidChangeTimeLimit = 500;
constexpr std::uint16_t kLinkDisassociated = 8;
constexpr std::uint32_t kValueBytes = 4;
// The SSID's wire form: a u32 length, then kRecordTextMax bytes of text.
constexpr std::size_t kSsidRequestBytes = 4 + core::kRecordTextMax;
constexpr std::size_t kBssidBytes = 6;
constexpr std::size_t kRateBytes = 8;
constexpr std::uint32_t kMaxAtimWindow = 0xFFFF;

// Error-log values of the information frame handling: scan results whose
// length makes no whole entries.
constexpr std::uint32_t kInformationLog = 5;
constexpr std::uint32_t kScanOddLength = 3;

// The 802.11 values.
namespace dot11 {
constexpr std::uint32_t kDirectSequence = 1;
constexpr std::uint32_t kIndependent = 0;
constexpr std::uint32_t kInfrastructure = 1;
constexpr std::uint32_t kAutomatic = 2;
constexpr std::uint32_t kOpen = 0;
constexpr std::uint32_t kShared = 1;
constexpr std::uint32_t kAutoSwitch = 2;
constexpr std::uint32_t kWepEnabled = 0;
constexpr std::uint32_t kWepDisabled = 1;
constexpr std::uint32_t kWepKeyAbsent = 2;
constexpr std::uint32_t kWepNotSupported = 3;
// Key index bit 31: the key becomes the one frames are sent with.
constexpr std::uint32_t kTransmitKey = 0x80000000u;
constexpr std::size_t kKeyHeaderBytes = 12;  // u32 length, index, key length
}  // namespace dot11

// AuthentAlg values (0xFFFF lets the firmware choose).
constexpr std::uint16_t kAuthentOpen = 1;
constexpr std::uint16_t kAuthentShared = 2;
constexpr std::uint16_t kAuthentBoth = 0xFFFF;
// WepReq values: WEP on with 5-byte or 13-byte keys.
constexpr std::uint8_t kWepReqShortKeys = 2;
constexpr std::uint8_t kWepReqLongKeys = 6;
constexpr std::size_t kShortKey = 5;
constexpr std::size_t kLongKey = 13;

// Valid only for adapters created as UsbAdapterContext; the core's hooks reach this file with
// their base reference.
UsbAdapterContext& usb_adapter(core::AdapterContext& a) { return static_cast<UsbAdapterContext&>(a); }

void stop_frames(UsbAdapterContext& a) {
  if (a.transport) a.transport->set_stop_bits(stop::kFrames);
}

// Data word `index` of the one record a plan read, when it has it.
std::optional<std::uint16_t> read_word(const StepAnswers& r, std::size_t index) {
  // Empty on a failed plan, on no record, or when the first record has no word at index; index 1
  // needs at least two data words.
  if (!r.ok || r.records.empty() || r.records.front().data.size() <= index) return std::nullopt;
  return r.records.front().data[index];
}

// A plan whose steps only write: done with `taken` bytes when all went.
StepPlan writes(std::vector<RequestStep> steps, std::size_t taken, std::function<void()> written = {}) {
  // taken is reported on failure as on success. written runs only when every step went, so state
  // that depends on the controller holding the value changes only then.
  return {std::move(steps), [taken, written = std::move(written)](const StepAnswers& r) {
            if (!r.ok) return core::request_failed(NDIS_STATUS_FAILURE, taken);
            if (written) written();
            return core::request_done(taken);
          }};
}

// Bring-up again after a change of settings; frames flow again when the
// port runs. With the radio off the settings wait for it.
RequestOutcome bring_up_again(UsbAdapterContext& a, std::size_t taken) {
  // Bring-up runs synchronously here, under the core lock that every caller holds.
  const bool up = core::hardware_bring_up(a);
  // Pended requests have their time limit only while the tick runs.
  core::start_timer(a);
  if (up) {
    // Frames were stopped by the caller; only a successful bring-up lets them go again.
    if (a.transport) a.transport->clear_stop_bits(stop::kFrames);
    return core::request_done(taken);
  }
  // Radio off: the new settings stay in the fields and the request succeeds, while frames stay
  // stopped.
  if (!a.radio_enabled()) return core::request_done(taken);
  return core::request_failed(NDIS_STATUS_FAILURE, taken);
}

core::WepOptions wep_options(const UsbAdapterContext& a) {
  return {a.wep_req, a.exclude_unencrypted, a.encrypt_in_driver, a.decrypt_in_driver, a.wep_factor};
}

// ---- queries

Served query_bssid(UsbAdapterContext& a, Buffer buf) {
  // After a disconnect was reported, the BSSID is refused without reading the controller.
  if (a.disconnect_reported) return core::request_failed(NDIS_STATUS_ADAPTER_NOT_READY);
  if (buf.size() < kBssidBytes) return core::request_too_short(kBssidBytes);
  return StepPlan{{RequestStep::read(core::rid::kCurrentBssid)}, [buf](const StepAnswers& r) {
                    if (!r.ok || r.records.empty()) return core::request_failed(NDIS_STATUS_FAILURE);
                    const auto bytes = r.records.front().data_bytes();
                    if (bytes.size() < kBssidBytes) return core::request_failed(NDIS_STATUS_FAILURE);
                    // Only the first 6 bytes of the record's data are answered; a shorter record
                    // fails.
                    return core::answer_bytes(buf, std::span(bytes).first(kBssidBytes));
                  }};
}

RequestOutcome query_ssid(const UsbAdapterContext& a, Buffer buf) {
  // Zero-filled, so a 5-byte SSID answers length 5, its 5 bytes, then zeros up to the full 36-byte
  // block; a longer SSID is cut at kRecordTextMax.
  std::array<std::uint8_t, kSsidRequestBytes> answer{};
  const std::size_t n = std::min(a.ssid.size(), core::kRecordTextMax);
  core::put_le32(answer, 0, static_cast<std::uint32_t>(n));
  std::copy_n(a.ssid.begin(), n, answer.begin() + 4);
  return core::answer_bytes(buf, answer);
}

Served query_authentication(UsbAdapterContext& a, Buffer buf) {
  // With WEP off or open chosen, no transfer is made; any algorithm other than open or shared, the
  // firmware's choice included, reads the one in use.
  if (a.wep_req == 0 || a.authent_alg == kAuthentOpen) return core::answer_u32(buf, dot11::kOpen);
  if (a.authent_alg == kAuthentShared) return core::answer_u32(buf, dot11::kShared);
  // Checked before a plan is made, so a short buffer is answered at once rather than after a
  // transfer.
  if (buf.size() < kValueBytes) return core::request_too_short(kValueBytes);
  return StepPlan{{RequestStep::read(core::rid::kAuthenticationInUse)}, [buf](const StepAnswers& r) {
                    const auto in_use = read_word(r, 0);
                    if (!in_use) return core::request_failed(NDIS_STATUS_FAILURE);
                    // The in-use word: 0 answers open, 1 shared, and any other value auto switch.
                    if (*in_use == 0) return core::answer_u32(buf, dot11::kOpen);
                    if (*in_use == 1) return core::answer_u32(buf, dot11::kShared);
                    return core::answer_u32(buf, dot11::kAutoSwitch);
                  }};
}

RequestOutcome query_wep_status(const UsbAdapterContext& a, Buffer buf) {
  if (!a.wep_capable) return core::answer_u32(buf, dot11::kWepNotSupported);
  if (a.wep_req == 0) return core::answer_u32(buf, dot11::kWepDisabled);
  // Enabled only when the default key's slot is marked installed, which happens after its write
  // succeeded.
  return core::answer_u32(buf, a.wep_keys.installed(a.default_key_id) ? dot11::kWepEnabled : dot11::kWepKeyAbsent);
}

Served query_rssi(UsbAdapterContext& a, Buffer buf) {
  // The cached level is answered with no transfer; otherwise word 1 of the signal record fills the
  // cache.
  if (a.rssi) return core::answer_u32(buf, static_cast<std::uint32_t>(*a.rssi));
  if (buf.size() < kValueBytes) return core::request_too_short(kValueBytes);
  return StepPlan{{RequestStep::read(core::rid::kSignalLevel)}, [&a, buf](const StepAnswers& r) {
                    const auto level = read_word(r, 1);
                    if (!level) return core::request_failed(NDIS_STATUS_FAILURE);
                    a.rssi = static_cast<std::int16_t>(*level);
                    return core::answer_u32(buf, static_cast<std::uint32_t>(*a.rssi));
                  }};
}

RequestOutcome query_supported_rates(const UsbAdapterContext& a, Buffer buf) {
  // 1, 2, 5.5 and 11 Mbit/s in 500 kbit/s units, for the bits of the mask.
  constexpr std::array<std::uint8_t, 4> kRates = {2, 4, 11, 22};
  // Always 8 bytes, filled from the front with the rates whose mask bit is set; a mask of 0b1011
  // gives 2, 4, 22 and five zeros.
  std::array<std::uint8_t, kRateBytes> rates{};
  std::size_t n = 0;
  for (std::size_t bit = 0; bit < kRates.size(); ++bit) {
    if (a.supported_rates & (1u << bit)) rates[n++] = kRates[bit];
  }
  return core::answer_bytes(buf, rates);
}

RequestOutcome query_bssid_list(const UsbAdapterContext& a, Buffer buf) {
  std::optional<CurrentNetwork> current;
  // Compared without case, so a desired SSID of "any" or "Any" is never listed as the current
  // network, nor an empty one or one after a reported disconnect.
  std::string upper(a.ssid);
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!a.disconnect_reported && !a.ssid.empty() && upper != "ANY") {
    current = CurrentNetwork{a.current_bssid, a.ssid, a.channel, a.network_type != 0};
  }
  return core::answer_bytes(buf, bssid_list(a.scan, current));
}

Served query_802_11(UsbAdapterContext& a, NDIS_OID oid, Buffer buf) {
  switch (oid) {
    case OID_802_11_BSSID: return query_bssid(a, buf);
    case OID_802_11_SSID: return query_ssid(a, buf);
    case OID_802_11_NETWORK_TYPE_IN_USE: return core::answer_u32(buf, dot11::kDirectSequence);
    case OID_802_11_INFRASTRUCTURE_MODE:
      // network_type 0 answers independent, 1 infrastructure, and any other value automatic.
      if (a.network_type == 0) return core::answer_u32(buf, dot11::kIndependent);
      if (a.network_type == 1) return core::answer_u32(buf, dot11::kInfrastructure);
      return core::answer_u32(buf, dot11::kAutomatic);
    case OID_802_11_AUTHENTICATION_MODE: return query_authentication(a, buf);
    case OID_802_11_WEP_STATUS: return query_wep_status(a, buf);
    case OID_802_11_RSSI: return query_rssi(a, buf);
    case OID_802_11_SUPPORTED_RATES: return query_supported_rates(a, buf);
    case OID_802_11_CONFIGURATION:
      return core::answer_bytes(buf, configuration_block(a.beacon_period, a.atim_window, a.channel));
    case OID_802_11_BSSID_LIST: return query_bssid_list(a, buf);
    default:
      // Scan, key and disassociation identifiers act; they are not read.
      return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
  }
}

// ---- sets

RequestOutcome set_infrastructure_mode(UsbAdapterContext& a, std::uint32_t mode) {
  if (mode != dot11::kIndependent && mode != dot11::kInfrastructure) {
    return core::request_failed(NDIS_STATUS_INVALID_DATA, kValueBytes);
  }
  // The old values are kept to tell whether apply_network_type changed anything; when neither
  // changed, nothing stops and no bring-up runs.
  const auto network_type = a.network_type;
  const auto port_type = a.port_type;
  core::apply_network_type(a, static_cast<std::uint8_t>(mode));
  if (a.network_type == network_type && a.port_type == port_type) return core::request_done(kValueBytes);
  // Another kind of network: what was going out belongs to the old one.
  stop_frames(a);
  // Frames are stopped and the link marked down before the queued sends complete and the
  // disconnect is reported; only a successful bring-up clears the frame stop.
  a.link_state = core::link::kDown;
  core::complete_queued_sends(a, NDIS_STATUS_SUCCESS);
  core::report_disconnect(a);
  return bring_up_again(a, kValueBytes);
}

Served set_authentication_mode(UsbAdapterContext& a, std::uint32_t mode) {
  // Indexed by the NDIS mode: 0 open, 1 shared, 2 auto switch; mode 3 or above is refused, and the
  // same algorithm as now writes nothing.
  constexpr std::array<std::uint16_t, 3> kAlgorithm = {kAuthentOpen, kAuthentShared, kAuthentBoth};
  if (mode >= kAlgorithm.size()) return core::request_failed(NDIS_STATUS_INVALID_DATA, kValueBytes);
  if (a.authent_alg == kAlgorithm[mode]) return core::request_done(kValueBytes);
  a.authent_alg = kAlgorithm[mode];
  // The firmware's authentication types: 1 open, 2 shared key, 3 either.
  const auto type = static_cast<std::uint16_t>(mode + 1);
  // Mode 2 writes type 3. authent_alg is already changed when the write is made, so a failed write
  // leaves the field and the controller apart.
  return writes({RequestStep::write(core::word_record(core::rid::kAuthenticationType, type))}, kValueBytes);
}

Served set_wep_status(UsbAdapterContext& a, std::uint32_t status) {
  if (status == dot11::kWepEnabled) {
    // WEP on an adapter that cannot do it would send frames nobody reads.
    if (!a.wep_capable) return core::request_failed(NDIS_STATUS_NOT_SUPPORTED, kValueBytes);
    a.exclude_unencrypted = 1;
    // The key size comes from the last key added: 13 bytes choose 6, any other length 2.
    a.wep_req = a.key_length == kLongKey ? kWepReqLongKeys : kWepReqShortKeys;
  } else if (status == dot11::kWepDisabled) {
    a.wep_req = 0;
    a.exclude_unencrypted = 0;
  } else {
    return core::request_failed(NDIS_STATUS_INVALID_DATA, kValueBytes);
  }
  // On an adapter without WEP only disabling gets here: the fields are cleared and nothing is
  // written.
  if (!a.wep_capable) return core::request_done(kValueBytes);
  const auto flags = core::wep_flags_word(wep_options(a));
  return writes({RequestStep::write(core::word_record(core::rid::kWepFlags, flags))}, kValueBytes);
}

// The key's record, and the default key index when the key is sent with.
std::vector<RequestStep> key_writes(const UsbAdapterContext& a, std::uint32_t slot, std::span<const std::uint8_t> key,
                                    bool transmit_key) {
  // The key record comes first; the default key index record follows only for a transmit key.
  std::vector<RequestStep> steps{RequestStep::write(core::bytes_record(core::rid::wep_key(static_cast<int>(slot)), key))};
  if (transmit_key) steps.push_back(RequestStep::write(core::word_record(core::rid::kDefaultKeyIndex, a.default_key_id)));
  return steps;
}

Served add_wep(UsbAdapterContext& a, Buffer buf) {
  if (!a.wep_capable) return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
  if (buf.size() < dot11::kKeyHeaderBytes) return core::request_too_short(dot11::kKeyHeaderBytes);
  // The header is three little-endian u32s; the key length must be 5 or 13.
  const std::uint32_t record_length = core::get_le32(buf, 0);
  const std::uint32_t index = core::get_le32(buf, 4);
  const std::uint32_t key_length = core::get_le32(buf, 8);
  if (key_length != kShortKey && key_length != kLongKey) {
    return core::request_failed(NDIS_STATUS_INVALID_DATA, dot11::kKeyHeaderBytes);
  }
  const std::size_t size = dot11::kKeyHeaderBytes + key_length;
  // A 13-byte key needs 12 + 13 = 25 bytes, so a shorter buffer is told 25.
  if (buf.size() < size) return core::request_too_short(size);
  const std::uint32_t slot = index & ~dot11::kTransmitKey;
  // Bit 31 is masked off for the slot, which must be below wep_key_count; the stated length must
  // cover header and key.
  if (record_length < size || slot >= core::wep_key_count) return core::request_failed(NDIS_STATUS_INVALID_DATA, size);

  const auto key = buf.subspan(dot11::kKeyHeaderBytes, key_length);
  // The fields change before the writes run. The slot is marked installed only when both writes
  // went, so until then a default key reads as absent.
  a.key_length = static_cast<std::uint8_t>(key_length);
  a.wep_keys.store(slot, key);
  const bool transmit_key = index & dot11::kTransmitKey;
  if (transmit_key) a.default_key_id = static_cast<std::uint8_t>(slot);
  return writes(key_writes(a, slot, key, transmit_key), size, [&a, slot] { a.wep_keys.mark_installed(slot); });
}

Served remove_wep(UsbAdapterContext& a, std::uint32_t index) {
  const std::uint32_t slot = index & ~dot11::kTransmitKey;
  if (slot >= core::wep_key_count) return core::request_failed(NDIS_STATUS_INVALID_DATA, kValueBytes);
  if (index & dot11::kTransmitKey) a.default_key_id = static_cast<std::uint8_t>(slot);
  // The slot is emptied and the controller's key overwritten with zeros, so
  // neither side can use it any more.
  a.wep_keys.store(slot, {});
  static constexpr std::array<std::uint8_t, core::wep_max_key_length> kZeros{};
  // As many zeros as the current key length, capped at the array; a key length of 5 writes 5 zero
  // bytes.
  const auto cleared = std::span(kZeros).first(std::min<std::size_t>(a.key_length, kZeros.size()));
  return writes(key_writes(a, slot, cleared, index & dot11::kTransmitKey), kValueBytes);
}

RequestOutcome reload_defaults(UsbAdapterContext& a, std::uint32_t value) {
  // Only 0 is accepted.
  if (value != 0) return core::request_failed(NDIS_STATUS_INVALID_DATA, kValueBytes);
  if (!a.wep_capable) return core::request_failed(NDIS_STATUS_NOT_SUPPORTED, kValueBytes);
  // Derived again from the keywords, as at the first bring-up.
  a.keys_made = 0;
  const core::WepKeySources sources{a.esar_hps_sap, a.default_keys, a.key_length,
                                    core::KeyBlobKeying{a.permanent_address, a.serial}};
  if (!a.controller || !core::load_wep_keys(*a.controller, core::WepKeyState{a.wep_keys, a.default_key_id, a.keys_made},
                                            sources, wep_options(a))) {
    return core::request_failed(NDIS_STATUS_FAILURE, kValueBytes);
  }
  return core::request_done(kValueBytes);
}

Served scan(UsbAdapterContext& a, Buffer buf) {
  if (!a.radio_enabled()) {
    // Radio off: stored scan results are dropped and the request is refused.
    a.scan.entries.clear();
    return core::request_failed(NDIS_STATUS_ADAPTER_NOT_READY);
  }
  // While a scan is pending another one succeeds at once with no request, so repeated scans do not
  // stack.
  if (a.watch.scan_pending != 0) return core::request_done(buf.size());
  // scan_pending is set only after the scan request was written.
  return writes({scan_request()}, buf.size(), [&a] { a.watch.scan_pending = 1; });
}

// The port disable: the disable command, then frames stopped, link state 5
// and the disconnect reported (also when the command failed: the adapter
// is in no state to carry frames either way).
StepPlan port_disable_plan(UsbAdapterContext& a) {
  // The finish runs whether the disable succeeded or not, so frames stop and the disconnect is
  // reported in both cases.
  return {{RequestStep::command(core::cmd::kDisable, kPortDisableTimeLimit)}, [&a](const StepAnswers& r) {
            stop_frames(a);
            a.link_state = core::link::kStartedOrOutOfRange;
            core::report_disconnect(a);
            return r.ok ? core::request_done(0) : core::request_failed(NDIS_STATUS_FAILURE);
          }};
}

Served disassociate(UsbAdapterContext& a, Buffer buf) {
  // WEP is turned off and frames stopped even when the radio is off and the request is then
  // refused.
  a.wep_req = 0;
  a.exclude_unencrypted = 0;
  stop_frames(a);
  a.link_state = kLinkDisassociated;
  if (!a.radio_enabled()) return core::request_failed(NDIS_STATUS_ADAPTER_NOT_READY);
  // Read before the plan runs: when a disconnect had already been reported, even a successful
  // disable answers not ready.
  const bool already_reported = a.disconnect_reported != 0;
  StepPlan plan = port_disable_plan(a);
  plan.finish = [already_reported, taken = buf.size(), disable = std::move(plan.finish)](const StepAnswers& r) {
    const RequestOutcome o = disable(r);
    if (o.status != NDIS_STATUS_SUCCESS) return o;
    if (already_reported) return core::request_failed(NDIS_STATUS_ADAPTER_NOT_READY);
    return core::request_done(taken);
  };
  return plan;
}

Served set_ssid(UsbAdapterContext& a, Buffer buf) {
  // Too short for the length word: the full 36-byte block is asked for.
  if (buf.size() < kValueBytes) return core::request_too_short(kSsidRequestBytes);
  const std::uint32_t length = core::get_le32(buf, 0);
  if (length > core::kRecordTextMax) return core::request_failed(NDIS_STATUS_INVALID_DATA, kSsidRequestBytes);
  // A length of 5 needs 9 bytes.
  const std::size_t size = kValueBytes + length;
  if (buf.size() < size) return core::request_too_short(size);
  const auto text = buf.subspan(kValueBytes, length);
  a.ssid.assign(text.begin(), text.end());
  // Bytes taken are capped at the 36-byte block, however large the buffer.
  const std::size_t taken = std::min(buf.size(), kSsidRequestBytes);
  // Radio off: the SSID is stored in the fields and nothing is written.
  if (!a.radio_enabled()) return core::request_done(taken);
  // Disable, the desired and own SSID records, then enable, in that order; the frame stop is
  // cleared only when all four went.
  return writes({RequestStep::command(core::cmd::kDisable, kSsidChangeTimeLimit),
                 RequestStep::write(core::ssid_record(core::rid::kDesiredSsid, a.ssid)),
                 RequestStep::write(core::ssid_record(core::rid::kOwnSsid, a.ssid)),
                 RequestStep::command(core::cmd::kEnable, kSsidChangeTimeLimit)},
                taken, [&a] {
                  // The port runs again: frames stopped by a disassociation may go.
                  if (a.transport) a.transport->clear_stop_bits(stop::kFrames);
                });
}

RequestOutcome set_configuration(UsbAdapterContext& a, Buffer buf) {
  // The length must match exactly; a wrong one is told the block size.
  if (buf.size() != kConfigurationBytes) return core::request_failed(NDIS_STATUS_INVALID_LENGTH, kConfigurationBytes);
  // At offsets 4, 8 and 12: beacon period, ATIM window, and a frequency turned into a channel.
  const std::uint32_t beacon_period = core::get_le32(buf, 4);
  const std::uint32_t atim_window = core::get_le32(buf, 8);
  const auto channel = channel_of_frequency(core::get_le32(buf, 12));
  const bool valid = atim_window <= kMaxAtimWindow && beacon_period >= core::radio::kBeaconPeriodMin &&
                     beacon_period <= core::radio::kBeaconPeriodMax && channel &&
                     (a.channel_mask & (1u << (*channel - 1)));
  if (!valid) return core::request_failed(NDIS_STATUS_INVALID_DATA, kConfigurationBytes);
  a.beacon_period = static_cast<std::uint16_t>(beacon_period);
  a.atim_window = static_cast<std::uint16_t>(atim_window);
  a.channel = *channel;
  return bring_up_again(a, kConfigurationBytes);
}

// The identifiers whose value is one u32.
std::optional<Served> set_value(UsbAdapterContext& a, NDIS_OID oid, Buffer buf) {
  // The first switch picks the u32-valued identifiers, so the length is checked once for all; the
  // others go back to set_802_11.
  switch (oid) {
    case OID_802_11_INFRASTRUCTURE_MODE:
    case OID_802_11_AUTHENTICATION_MODE:
    case OID_802_11_WEP_STATUS:
    case OID_802_11_REMOVE_WEP:
    case OID_802_11_RELOAD_DEFAULTS:
    case OID_802_11_NETWORK_TYPE_IN_USE: break;
    default: return std::nullopt;
  }
  if (buf.size() < kValueBytes) return core::request_too_short(kValueBytes);
  const std::uint32_t v = core::get_le32(buf, 0);
  switch (oid) {
    case OID_802_11_INFRASTRUCTURE_MODE: return set_infrastructure_mode(a, v);
    case OID_802_11_AUTHENTICATION_MODE: return set_authentication_mode(a, v);
    case OID_802_11_WEP_STATUS: return set_wep_status(a, v);
    case OID_802_11_REMOVE_WEP: return remove_wep(a, v);
    case OID_802_11_RELOAD_DEFAULTS: return reload_defaults(a, v);
    default: return core::request_done(kValueBytes);  // the network type in use: only one
  }
}

Served set_802_11(UsbAdapterContext& a, NDIS_OID oid, Buffer buf) {
  if (auto r = set_value(a, oid, buf)) return *r;
  switch (oid) {
    case OID_802_11_ADD_WEP: return add_wep(a, buf);
    case OID_802_11_BSSID_LIST_SCAN: return scan(a, buf);
    case OID_802_11_DISASSOCIATE: return disassociate(a, buf);
    case OID_802_11_SSID: return set_ssid(a, buf);
    case OID_802_11_CONFIGURATION: return set_configuration(a, buf);
    default:
      // What the adapter measures or reports is read, not set.
      return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
  }
}

// Power: working brings the adapter up, with the pipes started again when a
// power-down stopped them; off stops the pipes and the tick.
RequestOutcome set_power(UsbAdapterContext& a, Buffer buf) {
  if (buf.size() < kValueBytes) return core::request_too_short(kValueBytes);
  const std::uint32_t state = core::get_le32(buf, 0);
  if (state == kDeviceStateWorking) {
    if (!a.transport || !a.controller) return core::request_failed(NDIS_STATUS_FAILURE, kValueBytes);
    // The pipes are started again only when stopped, with the same buffer counts as at initialise.
    // Then every stop bit and the gone mark are cleared before bring-up.
    if (!a.transport->started() &&
        a.transport->start({a.num_alloc_rx_bufs, a.num_alloc_tx_bufs}) != NDIS_STATUS_SUCCESS) {
      return core::request_failed(NDIS_STATUS_FAILURE, kValueBytes);
    }
    a.transport->clear_stop_bits(stop::kAll);
    a.controller->set_device_gone(false);
    return bring_up_again(a, kValueBytes);
  }
  // States other than working and off succeed with nothing done.
  if (state == kDeviceStateOff) {
    if (a.transport) {
      a.transport->set_stop_bits(stop::kAll);
      a.transport->stop();
    }
    // Without the tick, pended requests have no time limit until working brings it back.
    core::stop_timer(a);
  }
  return core::request_done(kValueBytes);
}

bool served_wireless(const UsbAdapterContext& a) { return a.firmware_level >= kWirelessFirmwareLevel; }

// The firmware's count of frames it had no buffer for, and the messages the
// inbox had no room for while the host was behind.
std::uint32_t receives_without_buffer(UsbAdapterContext& a) {
  std::uint64_t dropped = 0;
  {
    NdisSpinLockHeld held(a.inbox.lock);
    // Read under the inbox lock, which the bus thread holds when it counts drops; narrowed to 32
    // bits and added to the firmware's counter.
    dropped = a.inbox.dropped;
  }
  return a.statistics[core::kReceiveNoBufferCounter] + static_cast<std::uint32_t>(dropped);
}

std::optional<Served> serve_query(UsbAdapterContext& a, NDIS_OID oid, Buffer buf) {
  switch (oid) {
    case OID_GEN_RCV_NO_BUFFER: return core::answer_u32(buf, receives_without_buffer(a));
    case OID_GEN_SUPPORTED_LIST: return core::answer_oid_list(buf, supported_oids());
    case OID_GEN_PHYSICAL_MEDIUM: return core::answer_u32(buf, served_wireless(a) ? kPhysicalMediumWirelessLan : 0);
    // The machine name falls through: a query is refused, while a set is taken and ignored.
    case OID_GEN_MACHINE_NAME:
    // No auxiliary port on this adapter: memory goes through its messages.
    case OID_PRIV_AUX_PORT_ENABLE:
    case OID_PRIV_AUX_PORT_DISABLE: return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
    default: break;
  }
  // Any other identifier returns empty and is left to the core.
  if (!is_802_11(oid)) return std::nullopt;
  // Below the firmware level every 802.11 identifier is refused.
  if (!served_wireless(a)) return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
  return query_802_11(a, oid, buf);
}

std::optional<Served> serve_set(UsbAdapterContext& a, NDIS_OID oid, Buffer buf) {
  switch (oid) {
    case OID_GEN_MACHINE_NAME: return core::request_done(buf.size());
    case OID_PRIV_AUX_PORT_ENABLE:
    case OID_PRIV_AUX_PORT_DISABLE: return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
    case OID_PNP_SET_POWER: return set_power(a, buf);
    default: break;
  }
  if (!is_802_11(oid)) return std::nullopt;
  if (!served_wireless(a)) return core::request_failed(NDIS_STATUS_NOT_SUPPORTED);
  return set_802_11(a, oid, buf);
}

// The core's hooks: every request answered before the call returns.
std::optional<RequestOutcome> answer_now(core::AdapterContext& base, bool set, NDIS_OID oid, Buffer buf) {
  UsbAdapterContext& a = usb_adapter(base);
  const auto served = own_request(a, set, oid, buf);
  if (!served) return std::nullopt;
  // run_now carries out any plan at once, so the core's hooks never see a pending request.
  return run_now(a.controller.get(), *served);
}
std::optional<RequestOutcome> query(core::AdapterContext& a, NDIS_OID oid, Buffer buf) {
  return answer_now(a, false, oid, buf);
}
std::optional<RequestOutcome> set(core::AdapterContext& a, NDIS_OID oid, Buffer buf) {
  return answer_now(a, true, oid, buf);
}

}  // namespace

std::optional<Served> own_request(UsbAdapterContext& a, bool set, NDIS_OID oid, std::span<std::uint8_t> buffer) {
  return set ? serve_set(a, oid, buffer) : serve_query(a, oid, buffer);
}

const core::TransportRequests& transport_requests() {
  // Built once; the core calls these hooks with its adapter base reference.
  static const core::TransportRequests requests{query, set};
  return requests;
}

NDIS_STATUS port_disable(UsbAdapterContext& a, bool wait) {
  // Radio off: nothing is sent and the caller gets not ready.
  if (!a.radio_enabled()) return NDIS_STATUS_ADAPTER_NOT_READY;
  const StepPlan plan = port_disable_plan(a);
  // Waiting: the plan runs at once and its finish gives the status.
  if (wait) return run_now(a.controller.get(), plan).status;
  // Told, not waited for: its answer completes nothing.
  if (a.transport) {
    a.transport->command(core::cmd::kDisable, 0, 0, 0, static_cast<int>(kPortDisableTimeLimit), false);
  }
  // The finish gets empty answers, so frames stop, the link goes down and the disconnect is
  // reported at once, whatever the command's later answer.
  return plan.finish(StepAnswers{}).status;
}

bool take_scan_information(UsbAdapterContext& a, std::span<const std::uint8_t> frame) {
  switch (take_scan_results(a.scan, a.watch.scan_pending, frame)) {
    case ScanFrame::NotScanResults:
    // False hands the frame to the core's information handling.
    case ScanFrame::Malformed: return false;  // the core logs what it cannot read
    case ScanFrame::OddLength:
      // Results with no whole entries are logged and still count as taken.
      NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE, {kInformationLog, kScanOddLength});
      return true;
    case ScanFrame::Emptied:
    case ScanFrame::Stored:
    case ScanFrame::Unasked: return true;
  }
  return true;
}

// Called from the tick, so a cached level is answered for at most until the next tick.
void requests_tick(UsbAdapterContext& a) { a.rssi.reset(); }

}  // namespace usb
