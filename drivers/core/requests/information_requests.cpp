#include "drivers/core/requests/information_requests.h"

#include <algorithm>
#include <array>
#include <optional>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/requests/private_requests.h"

namespace core {

namespace {

constexpr std::uint32_t kMaximumFrameSize = 1500;
constexpr std::uint32_t kBufferSpace = 8192;
constexpr std::uint32_t kBlockSize = 1514;
constexpr std::uint32_t kMacOptions = 0x0F;  // copy lookahead, receive serialized, transfers not pend, no loopback
constexpr std::uint32_t kMaximumSendPackets = 3;
constexpr std::uint32_t kVendorDriverVersion = 0x0001071D;
constexpr std::uint32_t kMediaCapabilities = 3;  // transmit and receive
constexpr std::uint32_t kPhysicalMediumWirelessLan = 1;
constexpr std::uint16_t kWirelessFirmwareLevel = 7;
constexpr std::size_t kPnpCapabilitiesBytes = 16;
constexpr std::size_t kAddressBytes = 6;
// Only this many multicast addresses fit the controller's record; the rest
// are kept for the receive filter.
constexpr std::size_t kMulticastToAdapter = 16;
constexpr unsigned kFilterRecordStallMicros = 1000;
constexpr std::uint32_t kDeviceStateWorking = 1;

namespace filter {
constexpr std::uint32_t kAllMulticast = 0x04;
constexpr std::uint32_t kPromiscuous = 0x20;
// Source routing, SMT, group, functional, all functional and MAC frames mean
// nothing on this medium.
constexpr std::uint32_t kRefused = 0xF050;
}  // namespace filter

std::uint32_t counter(const AdapterContext& a, std::size_t i) { return a.statistics[i]; }

// Power leaving the working state: the adapter is disabled and put back to
// its initial state, and nothing ticks until power returns.
void power_down(AdapterContext& a) {
  stop_timer(a);
  if (!a.controller) return;
  a.controller->disable_adapter();
  reset_software_state(a);
  a.controller->command(commands::initialise());
}

std::optional<RequestOutcome> query_standard(const DriverGlobals& driver, AdapterContext& a, NDIS_OID oid,
                                             std::span<std::uint8_t> buf) {
  switch (oid) {
    case OID_GEN_SUPPORTED_LIST: return answer_oid_list(buf, supported_oids());
    case OID_GEN_HARDWARE_STATUS: return answer_u32(buf, 0);
    case OID_GEN_MEDIA_SUPPORTED:
    case OID_GEN_MEDIA_IN_USE: return answer_u32(buf, NdisMedium802_3);
    case OID_GEN_MAXIMUM_LOOKAHEAD:
    case OID_GEN_MAXIMUM_FRAME_SIZE: return answer_u32(buf, kMaximumFrameSize);
    case OID_GEN_LINK_SPEED: return answer_u32(buf, link_speed(a.tx_rate));
    case OID_GEN_TRANSMIT_BUFFER_SPACE:
    case OID_GEN_RECEIVE_BUFFER_SPACE: return answer_u32(buf, kBufferSpace);
    case OID_GEN_TRANSMIT_BLOCK_SIZE:
    case OID_GEN_RECEIVE_BLOCK_SIZE:
    case OID_GEN_MAXIMUM_TOTAL_SIZE: return answer_u32(buf, kBlockSize);
    case OID_GEN_VENDOR_ID: {
      const std::array<std::uint8_t, 4> id{a.permanent_address[0], a.permanent_address[1], a.permanent_address[2], 0};
      return answer_bytes(buf, id);
    }
    case OID_GEN_VENDOR_DESCRIPTION: {
      const auto* text = reinterpret_cast<const std::uint8_t*>(a.vendor_desc.c_str());
      return answer_bytes(buf, std::span(text, a.vendor_desc.size() + 1));
    }
    case OID_GEN_CURRENT_PACKET_FILTER: return answer_u32(buf, a.packet_filter);
    case OID_GEN_CURRENT_LOOKAHEAD: return answer_u32(buf, a.current_lookahead);
    case OID_GEN_DRIVER_VERSION:
      return answer_u16(buf, static_cast<std::uint16_t>(driver.ndis_major << 8 | driver.ndis_minor));
    case OID_GEN_MAC_OPTIONS: return answer_u32(buf, kMacOptions);
    case OID_GEN_MEDIA_CONNECT_STATUS: return answer_u32(buf, a.disconnect_reported ? 1 : 0);
    case OID_GEN_MAXIMUM_SEND_PACKETS: return answer_u32(buf, kMaximumSendPackets);
    case OID_GEN_VENDOR_DRIVER_VERSION: return answer_u32(buf, kVendorDriverVersion);
    case OID_GEN_SUPPORTED_GUIDS: return request_done(0);
    case OID_GEN_MEDIA_CAPABILITIES: return answer_u32(buf, kMediaCapabilities);
    case OID_GEN_PHYSICAL_MEDIUM: {
      const bool ndis_50 = driver.ndis_major == 5 && driver.ndis_minor == 0;
      return answer_u32(buf, a.firmware_level >= kWirelessFirmwareLevel && !ndis_50 ? kPhysicalMediumWirelessLan : 0);
    }
    case OID_GEN_XMIT_OK: return answer_u32(buf, counter(a, 0) + counter(a, 1));
    case OID_GEN_RCV_OK: return answer_u32(buf, counter(a, 10) + counter(a, 11));
    case OID_GEN_XMIT_ERROR: return answer_u32(buf, counter(a, 8) + counter(a, 9));
    case OID_GEN_RCV_ERROR: return answer_u32(buf, counter(a, 15));
    case OID_GEN_RCV_NO_BUFFER: return answer_u32(buf, counter(a, kReceiveNoBufferCounter));
    case OID_802_3_PERMANENT_ADDRESS: return answer_bytes(buf, a.permanent_address);
    case OID_802_3_CURRENT_ADDRESS: return answer_bytes(buf, a.current_address);
    case OID_802_3_MULTICAST_LIST: {
      std::vector<std::uint8_t> list;
      for (std::size_t i = 0; i < a.multicast_count && i < a.multicast_list.size(); ++i) {
        list.insert(list.end(), a.multicast_list[i].begin(), a.multicast_list[i].end());
      }
      return answer_bytes(buf, list);
    }
    case OID_802_3_MAXIMUM_LIST_SIZE: return answer_u32(buf, kMulticastListSize);
    case OID_802_3_MAC_OPTIONS:
    case OID_802_3_RCV_ERROR_ALIGNMENT: return answer_u32(buf, 0);
    case OID_802_3_XMIT_ONE_COLLISION: return answer_u32(buf, counter(a, 6));
    case OID_802_3_XMIT_MORE_COLLISIONS: return answer_u32(buf, counter(a, 7));
    case OID_PNP_CAPABILITIES: {
      // No wake-up of any kind.
      const std::array<std::uint8_t, kPnpCapabilitiesBytes> none{};
      return answer_bytes(buf, none);
    }
    case OID_PNP_QUERY_POWER:
      if (a.controller) a.controller->disable_adapter();
      stop_timer(a);
      return request_done(0);
    default: return std::nullopt;
  }
}

RequestOutcome set_packet_filter(AdapterContext& a, std::span<const std::uint8_t> buf) {
  if (buf.size() != 4) return request_too_short(4);
  const std::uint32_t value = get_le32(buf, 0);
  if (value & filter::kRefused) return request_failed(NDIS_STATUS_INVALID_DATA, 4);
  const bool was_promiscuous = a.packet_filter & filter::kPromiscuous;
  const bool promiscuous = value & filter::kPromiscuous;
  a.packet_filter = value;
  if (promiscuous != was_promiscuous) {
    // A failed write leaves the filter as the stack asked for it; the
    // controller is told again at the next change.
    a.controller->put_word(rid::kPromiscuousMode, promiscuous ? 1 : 0);
    a.controller->pause(kFilterRecordStallMicros);
  }
  return request_done(4);
}

RequestOutcome set_lookahead(AdapterContext& a, std::span<const std::uint8_t> buf) {
  if (buf.size() != 4) return request_too_short(4);
  const std::uint32_t value = get_le32(buf, 0);
  if (value > kMaximumFrameSize) return request_failed(NDIS_STATUS_INVALID_DATA, 4);
  a.current_lookahead = value;
  return request_done(4);
}

RequestOutcome set_current_address(AdapterContext& a, std::span<const std::uint8_t> buf) {
  if (buf.size() != kAddressBytes) return request_too_short(kAddressBytes);
  // A group address cannot be a station's own: frames sent from it are
  // invalid and nothing would be received for it.
  if (buf[0] & 0x01) return request_failed(NDIS_STATUS_INVALID_DATA, kAddressBytes);
  std::copy(buf.begin(), buf.end(), a.current_address.begin());
  a.configured_address = a.current_address;
  ControllerPort& mac = *a.controller;
  if (!mac.put_record(bytes_record(rid::kStationAddress, a.current_address))) {
    return request_failed(NDIS_STATUS_FAILURE, kAddressBytes);
  }
  // The firmware takes a new address only across a disable and enable; no
  // event may be served meanwhile.
  EventsHeld held(mac);
  mac.command(commands::disable());
  mac.command(commands::enable());
  return request_done(kAddressBytes);
}

RequestOutcome set_multicast_list(AdapterContext& a, std::span<const std::uint8_t> buf) {
  constexpr std::size_t kMaxBytes = kMulticastListSize * kAddressBytes;
  if (buf.size() > kMaxBytes) return request_too_short(kMaxBytes);
  if (buf.size() % kAddressBytes != 0) {
    return request_too_short((buf.size() / kAddressBytes + 1) * kAddressBytes);
  }
  a.multicast_count = static_cast<std::uint32_t>(buf.size() / kAddressBytes);
  for (std::size_t i = 0; i < a.multicast_count; ++i) {
    std::copy_n(buf.begin() + static_cast<std::ptrdiff_t>(i * kAddressBytes), kAddressBytes,
                a.multicast_list[i].begin());
  }
  if (!(a.packet_filter & (filter::kAllMulticast | filter::kPromiscuous))) {
    const std::size_t to_adapter = std::min<std::size_t>(a.multicast_count, kMulticastToAdapter);
    a.controller->put_record(bytes_record(rid::kMulticastList, buf.first(to_adapter * kAddressBytes)));
    a.controller->pause(kFilterRecordStallMicros);
  }
  return request_done(buf.size());
}

RequestOutcome set_power(AdapterContext& a, std::span<const std::uint8_t> buf) {
  if (buf.size() < 4) return request_too_short(4);
  if (get_le32(buf, 0) == kDeviceStateWorking) {
    if (a.controller) a.controller->set_device_gone(false);
    hardware_bring_up(a);
  } else {
    power_down(a);
  }
  return request_done(4);
}

std::optional<RequestOutcome> set_standard(AdapterContext& a, NDIS_OID oid, std::span<std::uint8_t> buf) {
  switch (oid) {
    case OID_GEN_CURRENT_PACKET_FILTER: return set_packet_filter(a, buf);
    case OID_GEN_CURRENT_LOOKAHEAD: return set_lookahead(a, buf);
    case OID_GEN_PROTOCOL_OPTIONS: return request_done(buf.size());
    case OID_802_3_CURRENT_ADDRESS: return set_current_address(a, buf);
    case OID_802_3_MULTICAST_LIST: return set_multicast_list(a, buf);
    case OID_PNP_SET_POWER: return set_power(a, buf);
    default: return std::nullopt;
  }
}

// The set handler's work once the common rules let the request through; the
// query handler hands it what it does not know itself.
RequestOutcome serve_set(AdapterContext& a, NDIS_OID oid, std::span<std::uint8_t> buf,
                         const TransportRequests* transport) {
  if (transport && transport->set) {
    if (auto r = transport->set(a, oid, buf)) return *r;
  }
  if (auto r = set_standard(a, oid, buf)) return *r;
  if (auto r = set_private(a, oid, buf)) return *r;
  return request_failed(NDIS_STATUS_INVALID_OID);
}

std::span<std::uint8_t> view(void* buffer, unsigned length) {
  if (!buffer) return {};
  return {static_cast<std::uint8_t*>(buffer), length};
}

// Counts a request in for as long as it runs.
class Nesting {
 public:
  explicit Nesting(AdapterContext& a) : a_(a) { ++a_.request_nesting; }
  ~Nesting() { --a_.request_nesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  bool reentered() const { return a_.request_nesting > 1; }

 private:
  AdapterContext& a_;
};

}  // namespace

std::uint32_t link_speed(std::uint32_t tx_rate_mask) {
  if (tx_rate_mask & 0x8) return 110000;
  if (tx_rate_mask & 0x4) return 55000;
  if (tx_rate_mask & 0x2) return 20000;
  return 10000;
}

NDIS_STATUS query_information(const DriverGlobals& driver, AdapterContext& adapter, NDIS_OID oid, void* buffer,
                              unsigned length, unsigned* bytes_written, unsigned* bytes_needed,
                              const TransportRequests* transport) {
  *bytes_written = 0;
  *bytes_needed = length;
  if (adapter.device_gone()) return NDIS_STATUS_ADAPTER_REMOVED;
  Nesting nesting(adapter);
  if (nesting.reentered()) return NDIS_STATUS_REQUEST_ABORTED;
  *bytes_needed = 0;
  if (length != 0 && buffer == nullptr) return NDIS_STATUS_INVALID_DATA;

  const auto buf = view(buffer, length);
  std::optional<RequestOutcome> outcome;
  if (transport && transport->query) outcome = transport->query(adapter, oid, buf);
  if (!outcome) outcome = query_standard(driver, adapter, oid, buf);
  if (!outcome) outcome = query_private(adapter, oid, buf);
  if (!outcome) outcome = serve_set(adapter, oid, buf, transport);
  *bytes_written = outcome->done;
  *bytes_needed = outcome->needed;
  return outcome->status;
}

NDIS_STATUS set_information(const DriverGlobals&, AdapterContext& adapter, NDIS_OID oid, void* buffer,
                            unsigned length, unsigned* bytes_read, unsigned* bytes_needed,
                            const TransportRequests* transport) {
  *bytes_read = *bytes_needed = length;
  // A removed card takes every setting and does nothing with it; only power
  // coming back may bring it to life again.
  if (adapter.device_gone() && oid != OID_PNP_SET_POWER) return NDIS_STATUS_SUCCESS;
  Nesting nesting(adapter);
  if (nesting.reentered()) return NDIS_STATUS_SUCCESS;
  if (length != 0 && buffer == nullptr) {
    *bytes_read = *bytes_needed = 0;
    return NDIS_STATUS_INVALID_DATA;
  }

  const RequestOutcome outcome = serve_set(adapter, oid, view(buffer, length), transport);
  *bytes_read = outcome.done;
  *bytes_needed = outcome.needed;
  return outcome.status;
}

}  // namespace core
