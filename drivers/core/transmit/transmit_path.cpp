#include "drivers/core/transmit/transmit_path.h"

#include <vector>

#include "drivers/core/transmit/transmit_frame.h"

namespace core {

namespace {

void enqueue(AdapterContext& adapter, NdisPacket* packet) {
  packet->reserved_next = nullptr;
  if (adapter.send_tail) {
    adapter.send_tail->reserved_next = packet;
  } else {
    adapter.send_head = packet;
  }
  adapter.send_tail = packet;
  ++adapter.send_count;
}

NdisPacket* dequeue(AdapterContext& adapter) {
  NdisPacket* packet = adapter.send_head;
  if (!packet) return nullptr;
  adapter.send_head = packet->reserved_next;
  if (!adapter.send_head) adapter.send_tail = nullptr;
  packet->reserved_next = nullptr;
  --adapter.send_count;
  return packet;
}

void complete_all(AdapterContext& adapter, NDIS_STATUS status) {
  while (NdisPacket* packet = dequeue(adapter)) adapter.complete_send(packet, status);
}

// EAPOL must reach the authenticator in the clear, whatever else is sealed.
// The type is read from the chain, so a header split over buffers still counts.
bool encrypt_in_driver(const AdapterContext& adapter, const PacketChain& packet) {
  if (!adapter.encrypt_in_driver || !adapter.wep_req || !adapter.wep_keys.installed(adapter.default_key_id)) {
    return false;
  }
  return packet.length() < kEthernetHeaderBytes || packet.type_or_length() != kEtherTypeEapol;
}

// A driver-managed IBSS sends each peer at the rate its beacons offered,
// everything else at the cell's default rate.
std::uint8_t ibss_transmit_rate(const AdapterContext& adapter, const PacketChain& packet) {
  if (!adapter.ibss_in_driver || adapter.port_type != kPortTypeDriverIbss) return 0;
  MacAddress destination{};
  packet.copy(0, destination);
  if (!(destination[0] & 0x01)) {
    for (const IbssPeer& peer : adapter.watch.peers) {
      if (peer.in_use && peer.address == destination) return peer.transmit_rate;
    }
  }
  return static_cast<std::uint8_t>(adapter.watch.ibss_default_rate);
}

TransmitHeader header_for(const AdapterContext& adapter, const PacketChain& packet) {
  TransmitHeader h;
  h.port_type = adapter.port_type;
  h.bssid = adapter.current_bssid;
  h.wep = adapter.wep_req != 0 && (packet.length() < kEthernetHeaderBytes || packet.type_or_length() != kEtherTypeEapol);
  h.rate = ibss_transmit_rate(adapter, packet);
  return h;
}

// Builds the packet into a frame and hands it to the controller; false when
// the frame was lost on the way.
bool send_frame(AdapterContext& adapter, const NdisPacket& packet) {
  ControllerPort& port = *adapter.controller;
  TransmitState& counters = adapter.transmit;
  const PacketChain chain(packet);
  TransmitHeader header = header_for(adapter, chain);
  std::vector<std::uint8_t>& frame = counters.frame;
  BuildResult built;
  if (encrypt_in_driver(adapter, chain)) {
    const std::array<std::uint8_t, 3> iv = adapter.iv_sequence.next_frame();
    const WepSealing sealing{*adapter.work_pool, iv, adapter.default_key_id,
                             adapter.wep_keys.key(adapter.default_key_id, adapter.key_length)};
    built = build_encrypted_frame(chain, header, sealing, frame);
  } else {
    built = build_plain_frame(chain, header, frame);
  }
  // Nothing to send; the packet still completes.
  if (built == BuildResult::Empty) return false;
  if (built == BuildResult::Unfit) {
    ++counters.unfit_packets;
    ++counters.build_failures;
    return false;
  }
  const FrameSubmit submitted = port.submit_frame(frame);
  if (submitted == FrameSubmit::CheckMismatch) ++counters.check_mismatches;
  if (submitted != FrameSubmit::Sent) {
    ++counters.build_failures;
    return false;
  }
  return true;
}

}  // namespace

void queue_packet(AdapterContext& adapter, NdisPacket* packet) {
  EventsHeld held(*adapter.controller);
  enqueue(adapter, packet);
}

NDIS_STATUS send_packet(AdapterContext& adapter, NdisPacket* packet) {
  if (adapter.device_gone() || adapter.disconnect_reported) return NDIS_STATUS_SUCCESS;
  if (!adapter.controller->can_submit()) {
    adapter.send_resources_wanted = 1;
    return NDIS_STATUS_RESOURCES;
  }
  queue_packet(adapter, packet);
  // The stack may send from inside a receive indication; the end of the
  // interrupt handling sends the queue then.
  if (adapter.receive.indicating == 0) transmit_step(adapter);
  return NDIS_STATUS_PENDING;
}

bool transmit_step(AdapterContext& adapter) {
  if (!adapter.controller) return false;
  NdisPacket* packet = nullptr;
  {
    EventsHeld held(*adapter.controller);
    if (!adapter.send_head || adapter.watch.scan_pending) return false;
    if (adapter.quiesced || adapter.device_gone()) {
      complete_all(adapter, NDIS_STATUS_SUCCESS);
      return false;
    }
    if (!adapter.controller->can_submit()) return false;
    packet = dequeue(adapter);
    send_frame(adapter, *packet);
  }
  // Whatever became of the frame, the packet is done with.
  adapter.send_resources_wanted = 0;
  adapter.complete_send(packet, NDIS_STATUS_SUCCESS);
  return true;
}

void complete_queued_sends(AdapterContext& adapter, NDIS_STATUS status) { complete_all(adapter, status); }

}  // namespace core
