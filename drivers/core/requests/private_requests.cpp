/*
 * Serves the private requests of the client programs. query_private and set_private switch on the
 * identifier, send each single code and its GET or SET twin to one helper, and return nothing for
 * identifiers they do not know. Most helpers check the buffer size first and answer
 * request_too_short with the bytes they need. They then call the controller port or change
 * AdapterContext fields and report the bytes used through request_done. Several families appear in
 * both switches, where the query side reads and the set side writes. memory_block parses the
 * common header shared by the aux memory and download requests.
 */
#include "drivers/core/requests/private_requests.h"

#include <algorithm>
#include <array>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/requests/mib_requests.h"
#include "drivers/core/requests/oids.h"

namespace core {

namespace {

// A record read needs at least six bytes, with the record id taken from offset 2.
constexpr std::size_t kRecordMinimum = 6;
constexpr std::size_t kCommandBytes = 8;
constexpr std::size_t kBlockHeaderBytes = 6;  // u32 address, u16 byte count
constexpr std::size_t kAuxMemoryMaxBytes = 8194;
constexpr std::size_t kDownloadMaxRequest = 8200;
constexpr std::size_t kStatisticsBytes = kStatisticsCounters * 4;
constexpr std::size_t kEchoBytes = 4;
constexpr std::uint32_t kTxRateMaskAll = 0xF;
constexpr std::uint8_t kEncapsulationLast = 2;
constexpr std::uint16_t kInfrastructurePort = 1;

using Buffer = std::span<std::uint8_t>;

// There are three outcomes: success with the size the controller wrote, too short with the size it
// needed, or plain failure.
RequestOutcome read_record(AdapterContext& a, Buffer buf) {
  if (buf.size() < kRecordMinimum) return request_too_short(kRecordMinimum);
  const RecordReadResult r = a.controller->read_record(get_le16(buf, 2), buf);
  if (r.ok) return request_done(r.size);
  if (r.needed != 0) return request_too_short(r.needed);
  return request_failed(NDIS_STATUS_FAILURE);
}

// record_size turns the word at offset 0 into a byte count, and only that many bytes go to the
// controller; a zero word is refused.
RequestOutcome write_record(AdapterContext& a, Buffer buf) {
  if (buf.size() < 2) return request_too_short(2);
  const std::size_t size = record_size(get_le16(buf, 0));
  if (buf.size() < size) return request_too_short(size);
  // A record needs at least its id.
  if (get_le16(buf, 0) == 0) return request_failed(NDIS_STATUS_INVALID_DATA, size);
  if (!a.controller->write_record(buf.first(size))) return request_failed(NDIS_STATUS_FAILURE, size);
  return request_done(size);
}

// Buffers larger than kConfigMemoryMaxBytes succeed but move only that many bytes, and the done
// count says how many.
RequestOutcome read_config_memory(AdapterContext& a, Buffer buf) {
  const auto part = buf.first(std::min(buf.size(), kConfigMemoryMaxBytes));
  if (!a.controller->config_memory_read(part)) return request_failed(NDIS_STATUS_FAILURE);
  return request_done(part.size());
}

RequestOutcome write_config_memory(AdapterContext& a, Buffer buf) {
  const auto part = buf.first(std::min(buf.size(), kConfigMemoryMaxBytes));
  // The adapter's download state goes along with the write.
  if (!a.controller->config_memory_write(part, a.download)) return request_failed(NDIS_STATUS_FAILURE);
  return request_done(part.size());
}

// Four u16 words come in, and the status plus three response words overwrite the same 8 bytes; the
// callers check the size first.
RequestOutcome raw_command(AdapterContext& a, Buffer buf) {
  const auto r = a.controller->raw_command(get_le16(buf, 0), get_le16(buf, 2), get_le16(buf, 4), get_le16(buf, 6));
  // When the command never completed, the buffer is left unchanged.
  if (!r.completed) return request_failed(NDIS_STATUS_FAILURE, kCommandBytes);
  // The answer goes back also when the controller refused the command: the
  // status word is what the caller wants to see then.
  put_le16(buf, 0, r.status);
  for (std::size_t i = 0; i < 3; ++i) put_le16(buf, 2 + 2 * i, r.responses[i]);
  if (!r.ok()) return request_failed(NDIS_STATUS_FAILURE, kCommandBytes);
  return request_done(kCommandBytes);
}

// A memory block (u32 address, u16 byte count n, n bytes) whose whole length
// the buffer holds and whose count stays within `max_request` bytes.
struct MemoryBlock {
  std::uint32_t address = 0;
  Buffer data;
};
// There are three refusals: under 6 bytes needs 6, a count too large reports max_request, and a
// short buffer reports n + 6 (n = 100 in 50 bytes needs 106). The data span views the caller's
// buffer, so reads land in place.
std::optional<MemoryBlock> memory_block(Buffer buf, std::size_t max_request, RequestOutcome& refusal) {
  if (buf.size() < kBlockHeaderBytes) {
    refusal = request_too_short(kBlockHeaderBytes);
    return std::nullopt;
  }
  const std::size_t n = get_le16(buf, 4);
  // n comes from a u16, so n + 6 cannot overflow.
  if (n + kBlockHeaderBytes > max_request) {
    refusal = request_too_short(max_request);
    return std::nullopt;
  }
  if (buf.size() < n + kBlockHeaderBytes) {
    refusal = request_too_short(n + kBlockHeaderBytes);
    return std::nullopt;
  }
  return MemoryBlock{get_le32(buf, 0), buf.subspan(kBlockHeaderBytes, n)};
}

RequestOutcome aux_memory(AdapterContext& a, Buffer buf, bool write) {
  RequestOutcome refusal;
  // This limit is 8194 + 6 = 8200 in total, the same as kDownloadMaxRequest.
  const auto block = memory_block(buf, kAuxMemoryMaxBytes + kBlockHeaderBytes, refusal);
  if (!block) return refusal;
  const bool ok = write ? a.controller->write_memory(block->address, block->data)
                        : a.controller->read_memory(block->address, block->data);
  if (!ok) return request_failed(NDIS_STATUS_FAILURE);
  return request_done(block->data.size() + kBlockHeaderBytes);
}

RequestOutcome download(AdapterContext& a, Buffer buf, bool nonvolatile) {
  RequestOutcome refusal;
  const auto block = memory_block(buf, kDownloadMaxRequest, refusal);
  if (!block) return refusal;
  // Only the nonvolatile path is given the adapter's download state.
  const bool ok = nonvolatile ? a.controller->nonvolatile_write(block->address, block->data, a.download)
                              : a.controller->volatile_write(block->address, block->data);
  if (!ok) return request_failed(NDIS_STATUS_FAILURE);
  return request_done(block->data.size() + kBlockHeaderBytes);
}

RequestOutcome register_dump(AdapterContext& a, Buffer buf) {
  if (buf.size() < kRegisterDumpBytes) return request_too_short(kRegisterDumpBytes);
  // When the controller cannot dump its registers, the request reports NOT_SUPPORTED.
  if (!a.controller->dump_registers(buf.first<kRegisterDumpBytes>())) return request_failed(NDIS_STATUS_NOT_SUPPORTED);
  return request_done(kRegisterDumpBytes);
}

RequestOutcome statistics(AdapterContext& a, Buffer buf) {
  if (buf.size() < kStatisticsBytes) return request_too_short(kStatisticsBytes);
  // The counts asked for now arrive later with the information frame; the
  // caller gets what the block holds so far.
  a.controller->command(commands::inquire());
  for (std::size_t i = 0; i < kStatisticsCounters; ++i) put_le32(buf, 4 * i, a.statistics[i]);
  return request_done(kStatisticsBytes);
}

RequestOutcome current_bssid(AdapterContext& a, Buffer buf) {
  if (buf.size() < 6) return request_too_short(6);
  const auto r = a.controller->get_record(rid::kCurrentBssid);
  // At least three record words are needed, giving the six BSSID bytes returned from the flattened
  // data.
  if (!r || r->data.size() < 3) return request_failed(NDIS_STATUS_FAILURE, 6);
  const std::vector<std::uint8_t> bytes = r->data_bytes();
  return answer_bytes(buf, std::span(bytes).first(6));
}

RequestOutcome tx_rate_in_use(AdapterContext& a, Buffer buf) {
  if (buf.size() < 2) return request_too_short(2);
  const auto r = a.controller->get_record(rid::kCurrentTxRate);
  if (!r || r->data.empty()) return request_failed(NDIS_STATUS_FAILURE, 2);
  return answer_u16(buf, r->data[0]);
}

// Link quality (d0 / 5) or signal level (d1 / 10) of record 0xFD43, on the
// 0-15 scale the tray draws. Only an infrastructure link has them.
RequestOutcome link_measure(AdapterContext& a, Buffer buf, bool signal) {
  // The port check comes before the size check, so a non-infrastructure link is refused even with
  // an empty buffer.
  if (a.port_type != kInfrastructurePort) return request_failed(NDIS_STATUS_INVALID_DATA, 1);
  if (buf.empty()) return request_too_short(1);
  const auto r = a.controller->get_record(rid::kLinkQuality);
  if (!r || r->data.size() < 2) return request_failed(NDIS_STATUS_FAILURE, 1);
  // For example, d0 = 47 gives quality 9, and d1 = 200 gives 20, which is capped at 15.
  const unsigned value = signal ? r->data[1] / 10u : r->data[0] / 5u;
  return answer_u8(buf, static_cast<std::uint8_t>(std::min(value, 15u)));
}

std::uint8_t wep_state(const AdapterContext& a) {
  // Bit 0x2 means WEP requested and bit 0x4 means 13-byte keys; wep_req 1 with key_length 13 gives
  // 0x6.
  return static_cast<std::uint8_t>((a.wep_req != 0 ? 0x2 : 0) | (a.key_length == 13 ? 0x4 : 0));
}

// Only adapter fields change here, with no controller write. Any non-zero byte turns on WEP and
// excluding unencrypted frames, and zero leaves key_length as it was. Setting 0x1 later reads back
// as 0x2.
RequestOutcome set_wep(AdapterContext& a, Buffer buf) {
  if (buf.empty()) return request_too_short(1);
  const std::uint8_t v = buf[0];
  a.wep_req = v;
  a.exclude_unencrypted = v != 0 ? 1 : 0;
  if (v != 0) a.key_length = (v & 0x4) ? 13 : 5;
  return request_done(1);
}

RequestOutcome set_tx_rate(AdapterContext& a, Buffer buf) {
  if (buf.size() < 2) return request_too_short(2);
  const std::uint16_t mask = get_le16(buf, 0);
  // Accepted masks are 1 to 0xF.
  if (mask == 0 || mask > kTxRateMaskAll) return request_failed(NDIS_STATUS_INVALID_DATA, 2);
  apply_tx_rate(a, mask);
  return request_done(2);
}

// Only 0 or 1 is accepted; the new value takes effect through a full reset_adapter, whose failing
// status is returned.
RequestOutcome set_radio(AdapterContext& a, Buffer buf) {
  if (buf.size() < 4) return request_too_short(4);
  const std::uint32_t v = get_le32(buf, 0);
  if (v > 1) return request_failed(NDIS_STATUS_INVALID_DATA, 4);
  a.enable_radio = v;
  const NDIS_STATUS status = reset_adapter(a, nullptr);
  if (status != NDIS_STATUS_SUCCESS) return request_failed(status, 4);
  return request_done(4);
}

RequestOutcome internal_reset(AdapterContext& a) {
  const NDIS_STATUS status = reset_adapter(a, nullptr);
  if (status != NDIS_STATUS_SUCCESS) return request_failed(status);
  return request_done(0);
}

// The handler needs one byte; an apply that returns false gives INVALID_DATA.
template <typename Apply>
RequestOutcome set_byte(Buffer buf, Apply apply) {
  if (buf.empty()) return request_too_short(1);
  return apply(buf[0]) ? request_done(1) : request_failed(NDIS_STATUS_INVALID_DATA, 1);
}

}  // namespace

std::optional<RequestOutcome> query_private(AdapterContext& a, NDIS_OID oid, std::span<std::uint8_t> buf) {
  switch (oid) {
    case OID_PRIV_RECORD:
    case OID_PRIV_GET_RECORD: return read_record(a, buf);
    case OID_PRIV_CONFIG_MEMORY:
    case OID_PRIV_GET_CONFIG_MEMORY: return read_config_memory(a, buf);
    case OID_PRIV_COMMAND:
      // A query needs at least 8 bytes, while the set side below demands exactly 8.
      if (buf.size() < kCommandBytes) return request_too_short(kCommandBytes);
      return raw_command(a, buf);
    case OID_PRIV_AUX_MEMORY:
    case OID_PRIV_GET_AUX_MEMORY: return aux_memory(a, buf, false);
    case OID_PRIV_INTERFACE_VERSION: {
      const std::array<std::uint8_t, 4> version{1, 0, 1, 0};
      return answer_bytes(buf, version);
    }
    case OID_PRIV_NETWORK_TYPE:
    case OID_PRIV_GET_NETWORK_TYPE: return answer_u8(buf, a.network_type);
    case OID_PRIV_CURRENT_BSSID: return current_bssid(a, buf);
    case OID_PRIV_LINK_STATE: return answer_u16(buf, a.link_state);
    case OID_PRIV_ECHO:
      // The caller's own four bytes are the answer.
      if (buf.size() < kEchoBytes) return request_too_short(kEchoBytes);
      return request_done(kEchoBytes);
    case OID_PRIV_RESERVED_102:
      // Kept as the client programs have always seen it: a buffer big
      // enough for an answer is turned away, a smaller one gets nothing.
      if (buf.size() >= 4) return request_too_short(4);
      return request_done(0);
    case OID_PRIV_STATISTICS:
    case OID_PRIV_GET_STATISTICS: return statistics(a, buf);
    case OID_PRIV_REGISTER_DUMP: return register_dump(a, buf);
    case OID_PRIV_MIB:
    case OID_PRIV_GET_MIB: return get_mib(a, buf);
    case OID_PRIV_FIRMWARE_VERSION: return answer_u32(buf, a.firmware_version);
    case OID_PRIV_FIRMWARE_IDENTITY: {
      const auto* text = reinterpret_cast<const std::uint8_t*>(a.firmware_identity.c_str());
      // The identity goes out with its terminating NUL, as size + 1 bytes.
      return answer_bytes(buf, std::span(text, a.firmware_identity.size() + 1));
    }
    case OID_PRIV_ENCAPSULATION:
    case OID_PRIV_GET_ENCAPSULATION: return answer_u8(buf, a.encapsulation);
    case OID_PRIV_WEP:
    case OID_PRIV_GET_WEP: return answer_u8(buf, wep_state(a));
    case OID_PRIV_TX_RATE:
    case OID_PRIV_GET_TX_RATE: return tx_rate_in_use(a, buf);
    case OID_PRIV_LINK_QUALITY: return link_measure(a, buf, false);
    case OID_PRIV_SIGNAL_LEVEL: return link_measure(a, buf, true);
    case OID_PRIV_DRIVER_DATE:
      // The date is sent as its characters only, without a NUL.
      return answer_bytes(buf, std::span(reinterpret_cast<const std::uint8_t*>(kDriverDate.data()), kDriverDate.size()));
    case OID_PRIV_CHANNEL_LIST: return answer_u16(buf, a.channel_mask);
    case OID_PRIV_GET_RADIO: return answer_u32(buf, a.enable_radio);
    case OID_PRIV_ADAPTER_SERIAL: return answer_bytes(buf, a.serial);
    default: return std::nullopt;
  }
}

std::optional<RequestOutcome> set_private(AdapterContext& a, NDIS_OID oid, std::span<std::uint8_t> buf) {
  switch (oid) {
    case OID_PRIV_RECORD:
    case OID_PRIV_SET_RECORD: return write_record(a, buf);
    case OID_PRIV_CONFIG_MEMORY:
    case OID_PRIV_SET_CONFIG_MEMORY: return write_config_memory(a, buf);
    case OID_PRIV_COMMAND:
      if (buf.size() != kCommandBytes) return request_too_short(kCommandBytes);
      return raw_command(a, buf);
    case OID_PRIV_AUX_PORT_ENABLE:
      // Enable and disable ignore the buffer and use 0 bytes.
      return a.controller->open_memory() ? request_done(0) : request_failed(NDIS_STATUS_FAILURE);
    case OID_PRIV_AUX_PORT_DISABLE:
      return a.controller->close_memory() ? request_done(0) : request_failed(NDIS_STATUS_FAILURE);
    case OID_PRIV_AUX_MEMORY:
    case OID_PRIV_SET_AUX_MEMORY: return aux_memory(a, buf, true);
    case OID_PRIV_QUIESCE:
    case OID_PRIV_QUIESCE2:
      // Only the flag is set here; nothing is sent to the controller.
      a.quiesced = 1;
      return request_done(0);
    case OID_PRIV_DOWNLOAD_VOLATILE: return download(a, buf, false);
    case OID_PRIV_DOWNLOAD_NONVOLATILE: return download(a, buf, true);
    case OID_PRIV_NETWORK_TYPE:
    case OID_PRIV_SET_NETWORK_TYPE:
      // Any byte value is accepted and handed to apply_network_type.
      return set_byte(buf, [&](std::uint8_t v) {
        apply_network_type(a, v);
        return true;
      });
    // The BSSID cannot be set; this answer is given whatever the buffer holds.
    case OID_PRIV_CURRENT_BSSID: return request_failed(NDIS_STATUS_NOT_SUPPORTED);
    case OID_PRIV_MIB:
    case OID_PRIV_SET_MIB: return set_mib(a, buf);
    case OID_PRIV_RESET: return internal_reset(a);
    case OID_PRIV_ENCAPSULATION:
    case OID_PRIV_SET_ENCAPSULATION:
      return set_byte(buf, [&](std::uint8_t v) {
        // Encapsulation values 0 to 2 are accepted.
        if (v > kEncapsulationLast) return false;
        a.encapsulation = v;
        return true;
      });
    case OID_PRIV_WEP:
    case OID_PRIV_SET_WEP: return set_wep(a, buf);
    case OID_PRIV_TX_RATE:
    case OID_PRIV_SET_TX_RATE: return set_tx_rate(a, buf);
    case OID_PRIV_SET_RADIO: return set_radio(a, buf);
    default: return std::nullopt;
  }
}

}  // namespace core
