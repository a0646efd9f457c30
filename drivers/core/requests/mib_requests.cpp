/*
 * Serves the 802.11 MIB objects carried in the private MIB record. get_mib reads the object word,
 * refuses WEP objects when the adapter has no WEP, and builds the value through mib_value. It then
 * writes the status, the length and the value after the 12-byte header. set_mib checks that the
 * declared length fits the buffer, then apply_mib validates the data, stores it in the
 * AdapterContext and, for most objects, writes the matching controller record. Every failure after
 * the header check also puts status 1 in the record through mib_failed. A key value goes to the
 * slot chosen by an earlier dot11WEPDefaultKeyIndex set, so the index must be set first.
 */
#include "drivers/core/requests/mib_requests.h"

#include <limits>
#include <optional>
#include <vector>

#include "drivers/core/wep/wep_flags.h"

namespace core {

namespace {

// Byte offsets inside the MIB header; the object word sits at offset 0 and the value or data
// starts at kMibHeaderBytes.
constexpr std::size_t kStatusAt = 4;
constexpr std::size_t kLengthAt = 8;
constexpr std::uint32_t kMibSuccess = 0;
constexpr std::uint32_t kMibFailure = 1;
// An SSID longer than this is refused with INVALID_DATA; an empty one is accepted.
constexpr std::size_t kSsidMax = 32;
// Accepted ranges: RTS 0 to 2432, fragmentation 256 to 2432; a value outside is refused before any
// field or controller word changes.
constexpr std::uint16_t kRtsMax = 2432;
constexpr std::uint16_t kFragMin = 256;
constexpr std::uint16_t kFragMax = 2432;
// dot11PowerManagementMode: 1 active, 2 power save.
constexpr std::uint8_t kPsModeFirst = 1;
constexpr std::uint8_t kPsModeLast = 2;
// Maps the four counter objects onto statistics block entries by their offset from kCounterFirst,
// e.g. kCounterFirst + 2 reads statistics[13].
constexpr std::uint16_t kCounterBlockIndex[] = {3, 4, 13, 14};

// dot11PrivacyOptionImplemented is deliberately absent, so an adapter without WEP can still report
// that it has none.
bool is_wep_object(std::uint32_t object) {
  switch (object) {
    case mib::kWepDefaultKeyIndex:
    case mib::kWepDefaultKeyValue:
    case mib::kPrivacyInvoked:
    case mib::kWepDefaultKeyId:
    case mib::kExcludeUnencrypted: return true;
    default: return false;
  }
}

// A failed MIB request says so in its record too; the header is the caller's
// and at least 12 bytes long when this runs.
RequestOutcome mib_failed(std::span<std::uint8_t> buf, NDIS_STATUS status, std::size_t needed) {
  put_le32(buf, kStatusAt, kMibFailure);
  return request_failed(status, needed);
}

// Builds the whole flags word from the current adapter fields, so callers update wep_req or
// exclude_unencrypted before calling it.
bool write_wep_flags(AdapterContext& a) {
  const WepOptions options{a.wep_req, a.exclude_unencrypted, a.encrypt_in_driver, a.decrypt_in_driver, a.wep_factor};
  return a.controller->put_word(rid::kWepFlags, wep_flags_word(options));
}

// An empty byte vector with a non-success status means the object cannot be read.
struct Value {
  std::vector<std::uint8_t> bytes;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
};
Value byte_value(std::uint8_t v) { return {{v}}; }
// Truncates to 16 bits, little-endian: 2432 (0x0980) becomes bytes 0x80, 0x09.
Value u16_value(std::uint32_t v) {
  Value value{std::vector<std::uint8_t>(2)};
  put_le16(value.bytes, 0, static_cast<std::uint16_t>(v));
  return value;
}
Value refused(NDIS_STATUS status) { return {{}, status}; }

Value mib_value(AdapterContext& a, std::uint32_t object) {
  switch (object) {
    case mib::kPrivacyOptionImplemented: return byte_value(a.wep_capable);
    case mib::kPowerManagementMode: return byte_value(static_cast<std::uint8_t>(a.ps_mode));
    case mib::kDesiredSsid: return {{a.ssid.begin(), a.ssid.end()}};
    // Slots are kept zero-based and shown one-based, so slot 0 reads as 1, matching the minus one
    // applied on set.
    case mib::kWepDefaultKeyIndex: return byte_value(static_cast<std::uint8_t>(a.key_slot + 1));
    case mib::kPrivacyInvoked: return byte_value(a.wep_req);
    case mib::kWepDefaultKeyId: return byte_value(static_cast<std::uint8_t>(a.default_key_id + 1));
    case mib::kExcludeUnencrypted: return byte_value(a.exclude_unencrypted);
    case mib::kRtsThreshold: return u16_value(a.rts_threshold);
    case mib::kFragmentationThreshold: return u16_value(a.frag_threshold);
    case mib::kPhyType: return byte_value(a.phy_type);
    case mib::kCurrentRegDomain: return byte_value(a.regulatory_domain);
    // The channel comes from the controller record, not from a.channel, and a missing or empty
    // record makes the read fail.
    case mib::kCurrentChannel: {
      const auto r = a.controller->get_record(rid::kCurrentChannel);
      if (!r || r->data.empty()) return refused(NDIS_STATUS_FAILURE);
      return byte_value(static_cast<std::uint8_t>(r->data[0]));
    }
    default: break;
  }
  if (object >= mib::kCounterFirst && object <= mib::kCounterLast) {
    // Fresh counts are asked for; they arrive with the next information frame.
    a.controller->command(commands::inquire());
    // The cached count goes out as four little-endian bytes, e.g. 0x0102 becomes 02 01 00 00.
    const std::uint32_t v = a.statistics[kCounterBlockIndex[object - mib::kCounterFirst]];
    Value value;
    for (int i = 0; i < 4; ++i) value.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return value;
  }
  // Everything else, dot11WEPDefaultKeyValue among them: key values are
  // never read back.
  return refused(NDIS_STATUS_INVALID_DATA);
}

// Applies a set; the data's length was checked against the buffer.
NDIS_STATUS apply_mib(AdapterContext& a, std::uint32_t object, std::span<const std::uint8_t> data) {
  ControllerPort& mac = *a.controller;
  // Turns a controller write result into the NDIS status returned to the caller.
  const auto written = [](bool ok) { return ok ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE; };

  switch (object) {
    case mib::kDesiredSsid:
      if (data.size() > kSsidMax) return NDIS_STATUS_INVALID_DATA;
      // Only the adapter copy changes here; no controller record is written for the SSID.
      a.ssid.assign(data.begin(), data.end());
      return NDIS_STATUS_SUCCESS;
    // The key is kept in wep_keys before the controller write and marked installed only after that
    // write succeeds.
    case mib::kWepDefaultKeyValue: {
      if (data.size() != 5 && data.size() != 13) return NDIS_STATUS_INVALID_DATA;
      // The slot is whatever the last dot11WEPDefaultKeyIndex set chose.
      const std::size_t slot = a.key_slot;
      if (slot >= wep_key_count) return NDIS_STATUS_INVALID_DATA;
      a.wep_keys.store(slot, data);
      if (!mac.put_record(bytes_record(rid::wep_key(static_cast<int>(slot)), data))) return NDIS_STATUS_FAILURE;
      a.wep_keys.mark_installed(slot);
      return NDIS_STATUS_SUCCESS;
    }
    case mib::kRtsThreshold:
    case mib::kFragmentationThreshold: {
      // Only the first two bytes are read, little-endian; extra bytes are ignored.
      if (data.size() < 2) return NDIS_STATUS_INVALID_DATA;
      const std::uint16_t v = get_le16(data, 0);
      if (object == mib::kRtsThreshold) {
        if (v > kRtsMax) return NDIS_STATUS_INVALID_DATA;
        // The adapter field is updated before the controller write, so a failed write still leaves
        // the new value stored.
        a.rts_threshold = v;
        return written(mac.put_word(rid::kRtsThreshold, v));
      }
      if (v < kFragMin || v > kFragMax) return NDIS_STATUS_INVALID_DATA;
      a.frag_threshold = v;
      return written(mac.put_word(rid::kFragmentationThreshold, v));
    }
    default: break;
  }

  // The rest take one byte.
  if (data.empty()) return NDIS_STATUS_INVALID_DATA;
  const std::uint8_t v = data[0];
  switch (object) {
    case mib::kPowerManagementMode:
      if (v < kPsModeFirst || v > kPsModeLast) return NDIS_STATUS_INVALID_DATA;
      a.ps_mode = v;
      // Mode 2 (power save) sends controller word 1, and mode 1 sends 0.
      return written(mac.put_word(rid::kPowerManagement, v > 1 ? 1 : 0));
    case mib::kWepDefaultKeyIndex:
      // The index must be 1 to wep_key_count and is stored zero-based, e.g. 3 becomes slot 2;
      // nothing goes to the controller.
      if (v < 1 || v > wep_key_count) return NDIS_STATUS_INVALID_DATA;
      a.key_slot = static_cast<std::uint8_t>(v - 1);
      return NDIS_STATUS_SUCCESS;
    case mib::kPrivacyInvoked:
      a.wep_req = v;
      return written(write_wep_flags(a));
    case mib::kWepDefaultKeyId:
      if (v < 1 || v > wep_key_count) return NDIS_STATUS_INVALID_DATA;
      a.default_key_id = static_cast<std::uint8_t>(v - 1);
      return written(mac.put_word(rid::kDefaultKeyIndex, a.default_key_id));
    case mib::kExcludeUnencrypted:
      a.exclude_unencrypted = v;
      return written(write_wep_flags(a));
    case mib::kCurrentChannel:
      // The channel must lie in the radio range and have its bit set in channel_mask, where
      // channel v tests bit v-1, e.g. channel 11 needs 0x400.
      if (v < radio::kChannelFirst || v > radio::kChannelLast || !(a.channel_mask & (1u << (v - 1)))) return NDIS_STATUS_INVALID_DATA;
      a.channel = v;
      return NDIS_STATUS_SUCCESS;
    default:
      // Unknown objects and the read-only ones.
      return NDIS_STATUS_INVALID_DATA;
  }
}

}  // namespace

// A 5-byte SSID needs 12 + 5 = 17 bytes; a shorter buffer gets request_too_short(17) and its
// status word is left unwritten.
RequestOutcome get_mib(AdapterContext& a, std::span<std::uint8_t> buf) {
  if (buf.size() < kMibHeaderBytes) return request_too_short(kMibHeaderBytes);
  const std::uint32_t object = get_le32(buf, 0);
  if (is_wep_object(object) && !a.wep_capable) return mib_failed(buf, NDIS_STATUS_NOT_SUPPORTED, 0);
  const Value value = mib_value(a, object);
  if (value.status != NDIS_STATUS_SUCCESS) return mib_failed(buf, value.status, 0);
  const std::size_t size = kMibHeaderBytes + value.bytes.size();
  if (buf.size() < size) return request_too_short(size);
  put_le32(buf, kStatusAt, kMibSuccess);
  put_le32(buf, kLengthAt, static_cast<std::uint32_t>(value.bytes.size()));
  std::copy(value.bytes.begin(), value.bytes.end(), buf.begin() + kMibHeaderBytes);
  return request_done(size);
}

RequestOutcome set_mib(AdapterContext& a, std::span<std::uint8_t> buf) {
  if (buf.size() < kMibHeaderBytes) return request_too_short(kMibHeaderBytes);
  // The sum is kept in 64 bits so a length near 2^32 cannot wrap; the needed size reported is
  // clamped to the largest unsigned.
  const std::uint64_t size = kMibHeaderBytes + std::uint64_t{get_le32(buf, kLengthAt)};
  if (buf.size() < size) {
    return request_too_short(std::min<std::uint64_t>(size, std::numeric_limits<unsigned>::max()));
  }
  const std::uint32_t object = get_le32(buf, 0);
  // A refused set reports the full record size as its needed count.
  if (is_wep_object(object) && !a.wep_capable) return mib_failed(buf, NDIS_STATUS_NOT_SUPPORTED, size);
  // apply_mib sees exactly the declared data bytes; anything past them in the buffer is ignored.
  const NDIS_STATUS status = apply_mib(a, object, buf.subspan(kMibHeaderBytes, size - kMibHeaderBytes));
  if (status != NDIS_STATUS_SUCCESS) return mib_failed(buf, status, size);
  // On set the length word is left as the caller wrote it.
  put_le32(buf, kStatusAt, kMibSuccess);
  return request_done(size);
}

}  // namespace core
