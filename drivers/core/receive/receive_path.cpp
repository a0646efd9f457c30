#include "drivers/core/receive/receive_path.h"

#include <algorithm>

#include "drivers/core/link/driver_ibss.h"
#include "drivers/core/receive/frame_conversion.h"
#include "drivers/core/receive/frame_decryption.h"
#include "drivers/core/receive/packet_filter.h"

namespace core {

namespace {

// The firmware converted or decrypted the frame, or it was sent in the clear.
bool take_clear_frame(AdapterContext& adapter, const ReceiveDescriptor& d, std::span<const std::uint8_t> body) {
  ReceiveArea& area = adapter.receive.area;
  const std::size_t data_length = d.data_length();
  if (data_length == 0 || data_length > kSnapHeaderBytes + kMaxReceivePayload) return false;
  if (data_length > body.size()) return false;
  // The area is about to hold this frame, so fragments being joined there are lost.
  adapter.receive.reassembly.in_progress = false;
  const auto bytes = std::span(area.data).first(data_length);
  std::copy_n(body.begin(), data_length, bytes.begin());

  const auto head = firmware_payload_head(d.status(), bytes);
  if (!head) return false;
  const std::size_t length = data_length - head->stripped;
  if (length == 0 || length > kMaxReceivePayload) return false;
  if (adapter.decrypt_in_driver && adapter.exclude_unencrypted && !d.wep()) {
    // Only key exchange may come in the clear when unencrypted frames are excluded.
    const bool eapol = (d.status() & rx_status::kRfc1042) && head->type == kEtherTypeEapol;
    if (!eapol) return false;
  }
  area.stripped = head->stripped;
  area.length = static_cast<std::uint16_t>(length);
  area.header = ethernet_header(d.destination(), d.source(), head->type, area.length);
  return true;
}

bool take_encrypted(AdapterContext& adapter, const ReceiveDescriptor& d, std::span<const std::uint8_t> body) {
  if (!adapter.work_pool) return false;
  const BodyReader read = [body](std::span<std::uint8_t> out) {
    if (out.size() > body.size()) return false;
    std::copy_n(body.begin(), out.size(), out.begin());
    return true;
  };
  const DecryptionKeys keys{*adapter.work_pool, adapter.wep_keys, adapter.key_length};
  switch (take_encrypted_frame(d, read, adapter.receive.area, adapter.receive.reassembly, keys)) {
    case FragmentOutcome::complete:
      return true;
    case FragmentOutcome::bad_icv:
      ++adapter.receive.decrypt_failures;
      adapter.statistics[kDecryptFailureCounter] = adapter.receive.decrypt_failures;
      return false;
    case FragmentOutcome::awaiting_more:
    case FragmentOutcome::dropped:
      break;
  }
  return false;
}

bool wanted_by_stack(const AdapterContext& adapter) {
  MacAddress destination;
  std::copy_n(adapter.receive.area.header.begin(), destination.size(), destination.begin());
  const std::size_t listed = std::min<std::size_t>(adapter.multicast_count, adapter.multicast_list.size());
  return packet_filter_accepts(adapter.packet_filter, destination, adapter.current_address,
                               std::span(adapter.multicast_list).first(listed));
}

void indicate(AdapterContext& adapter) {
  ReceiveState& rx = adapter.receive;
  const auto payload = rx.area.payload();
  ++rx.indicating;
  NdisMEthIndicateReceive(adapter.ndis_handle, &adapter, rx.area.header.data(),
                          static_cast<unsigned>(rx.area.header.size()), payload.data(),
                          static_cast<unsigned>(payload.size()), static_cast<unsigned>(payload.size()));
  --rx.indicating;
  rx.complete_due = true;
}

}  // namespace

void receive_frame(AdapterContext& adapter, std::span<const std::uint8_t> frame) {
  if (frame.size() < frame_desc::kBytes) return;
  const auto d = ReceiveDescriptor::parse(frame.first(frame_desc::kBytes));
  if (!d || d->bad()) return;
  const auto body = frame.subspan(frame_desc::kBytes);

  if (!d->is_data()) {
    if (adapter.ibss_in_driver) take_ibss_beacon(adapter, *d, body);
    return;
  }
  if (d->bssid() != adapter.current_bssid) return;

  const bool taken = adapter.decrypt_in_driver && d->wep() ? take_encrypted(adapter, *d, body)
                                                            : take_clear_frame(adapter, *d, body);
  if (!taken || !wanted_by_stack(adapter)) return;
  indicate(adapter);
  if (adapter.port_type == 3) adapter.link_state = link::kConnected;
}

NDIS_STATUS transfer_data(AdapterContext& adapter, NdisPacket& packet, unsigned offset, unsigned bytes,
                          unsigned* bytes_transferred) {
  *bytes_transferred = 0;
  const auto payload = adapter.receive.area.payload();
  if (std::uint64_t{offset} + bytes > payload.size()) return NDIS_STATUS_FAILURE;
  auto from = payload.subspan(offset, bytes);
  unsigned copied = 0;
  for (std::size_t i = 0; i < packet.buffer_count && !from.empty(); ++i) {
    const NdisPacket::Buffer& b = packet.buffers[i];
    if (!b.writable) continue;
    const std::size_t n = std::min(b.length, from.size());
    std::copy_n(from.begin(), n, b.writable);
    from = from.subspan(n);
    copied += static_cast<unsigned>(n);
  }
  *bytes_transferred = copied;
  return NDIS_STATUS_SUCCESS;
}

}  // namespace core
