#include "apps/koralhost/tap_bridge.h"

#include "drivers/core/receive/packet_filter.h"
#include "drivers/core/requests/oids.h"

#include <cstring>

namespace koralhost {

TapBridge::TapBridge(platform::Loop& loop, platform::NdisHost& host, std::unique_ptr<platform::TapDevice> tap,
                     SetRequest set, std::ostream& log)
    : loop_(loop), host_(host), tap_(std::move(tap)), set_(std::move(set)), log_(log) {
  tap_->set_carrier(false);
  tap_->set_up(true);
}

TapBridge::~TapBridge() {
  detach();
  // Packets the driver did not give back stay until here: the adapter is
  // halted by now, so nothing touches them any more.
}

void TapBridge::attach(platform::NdisHost::AdapterId id, const platform::MacAddress& address) {
  id_ = id;
  connected_ = false;
  applied_.reset();
  try {
    // The kernel takes a new hardware address only while the interface is down.
    tap_->set_up(false);
    tap_->set_hardware_address(address);
    tap_->set_up(true);
  } catch (const platform::TapError& e) {
    log_ << "interface " << tap_->name() << ": " << e.what() << "\n";
  }
  if (!wishes_timer_) wishes_timer_ = loop_.add_periodic(kWishesPeriod, [this] { follow_wishes(); });
  follow_wishes();
}

void TapBridge::detach() {
  id_.reset();
  connected_ = false;
  if (wishes_timer_) loop_.cancel(wishes_timer_);
  wishes_timer_ = 0;
  set_carrier(false);
  update_reading();
}

void TapBridge::set_carrier(bool on) {
  if (carrier_ == on) return;
  carrier_ = on;
  try {
    tap_->set_carrier(on);
  } catch (const platform::TapError& e) {
    log_ << "interface " << tap_->name() << ": " << e.what() << "\n";
  }
}

void TapBridge::on_status(NDIS_STATUS status) {
  if (status == NDIS_STATUS_MEDIA_CONNECT) connected_ = true;
  if (status == NDIS_STATUS_MEDIA_DISCONNECT) connected_ = false;
  if (status != NDIS_STATUS_MEDIA_CONNECT && status != NDIS_STATUS_MEDIA_DISCONNECT) return;
  set_carrier(connected_);
  update_reading();
}

void TapBridge::update_reading() {
  const bool want = id_ && connected_ && in_flight_.size() < kMaxInFlight;
  if (want && !watch_) {
    watch_ = loop_.watch_fd(tap_->fd(), platform::kReadable, [this](unsigned) { read_frames(); });
    // What arrived while nobody read is there already.
    loop_.post([this] { if (watch_) read_frames(); });
  } else if (!want && watch_) {
    loop_.unwatch(watch_);
    watch_ = 0;
  }
}

void TapBridge::read_frames() {
  while (id_ && connected_ && in_flight_.size() < kMaxInFlight) {
    auto frame = tap_->read_frame();
    if (!frame) break;
    // Whatever the stack sends goes to the driver, which refuses (and
    // counts) what no card can carry.
    auto packet = std::make_unique<platform::StackPacket>(*frame);
    NdisPacket* p = packet->get();
    in_flight_[p] = std::move(packet);
    ++counts_.sent;
    const NDIS_STATUS status = host_.send(*id_, *p);
    // Resources: the host keeps the packet and hands it again itself.
    if (status != NDIS_STATUS_PENDING && status != NDIS_STATUS_RESOURCES) {
      in_flight_.erase(p);
      ++counts_.completed;
      if (status != NDIS_STATUS_SUCCESS) ++counts_.failed;
    }
  }
  update_reading();
}

void TapBridge::on_send_complete(NdisPacket* packet, NDIS_STATUS status) {
  if (!in_flight_.erase(packet)) return;
  ++counts_.completed;
  if (status != NDIS_STATUS_SUCCESS) ++counts_.failed;
  update_reading();
}

void TapBridge::on_receive(const platform::ReceiveIndication& indication) {
  if (!id_) return;
  std::vector<std::uint8_t> frame = indication.header;
  frame.insert(frame.end(), indication.lookahead.begin(), indication.lookahead.end());
  if (indication.lookahead.size() < indication.packet_size) {
    // The rest of the frame is fetched as a protocol fetches it, inside the
    // indication.
    const auto offset = static_cast<unsigned>(indication.lookahead.size());
    const unsigned rest = indication.packet_size - offset;
    std::vector<std::uint8_t> room(rest);
    platform::StackPacket packet(room);
    unsigned transferred = 0;
    if (host_.transfer_data(*id_, *packet.get(), offset, rest, &transferred) != NDIS_STATUS_SUCCESS ||
        transferred != rest) {
      ++counts_.dropped;
      return;
    }
    const auto bytes = packet.bytes();
    frame.insert(frame.end(), bytes.begin(), bytes.end());
  }
  if (tap_->write_frame(frame)) {
    ++counts_.received;
  } else {
    ++counts_.dropped;
  }
}

void TapBridge::follow_wishes() {
  if (!id_) return;
  platform::ReceiveWishes wishes;
  try {
    wishes = tap_->receive_wishes();
  } catch (const platform::TapError&) {
    // The interface is going; the next look sees it gone.
    return;
  }
  if (applied_ && *applied_ == wishes) return;
  applied_ = wishes;
  ++counts_.filter_changes;
  std::vector<std::uint8_t> list;
  for (const auto& address : wishes.multicast) list.insert(list.end(), address.begin(), address.end());
  const bool any = !list.empty();
  // The list first; when the driver cannot hold it all, every multicast
  // frame is taken instead and the stack sorts out what it wants.
  set_(OID_802_3_MULTICAST_LIST, std::move(list),
       [this, alive = std::weak_ptr<int>(alive_), wishes, any](NDIS_STATUS listed) {
         if (alive.expired()) return;
         std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
         if (any) filter |= listed == NDIS_STATUS_SUCCESS ? core::packet_type::kMulticast : core::packet_type::kAllMulticast;
         if (wishes.all_multicast) filter |= core::packet_type::kAllMulticast;
         if (wishes.promiscuous) filter |= core::packet_type::kPromiscuous;
         std::vector<std::uint8_t> bytes(sizeof filter);
         std::memcpy(bytes.data(), &filter, sizeof filter);
         set_(OID_GEN_CURRENT_PACKET_FILTER, std::move(bytes),
              [this, alive, filter](NDIS_STATUS status) {
                if (alive.expired() || status == NDIS_STATUS_SUCCESS) return;
                log_ << "interface " << tap_->name() << ": the driver refused the packet filter 0x" << std::hex
                     << filter << std::dec << "\n";
              });
       });
}

}  // namespace koralhost
