#pragma once
// One adapter behind a TAP interface, as a protocol bound to it: frames the
// kernel's stack sends on the interface go to the miniport's Send, frames
// the driver indicates go up to the stack, the media state is the
// interface's carrier, and what the stack wants received (promiscuous,
// all-multicast, the multicast addresses it joined) becomes the driver's
// packet filter and multicast list.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/ndis/ndis_host.h"
#include "platform/ndis/stack_packet.h"
#include "platform/net/tap_device.h"

namespace koralhost {

struct TapCounts {
  std::uint64_t sent = 0;       // frames of the stack handed to Send
  std::uint64_t completed = 0;  // of those, completed by the driver
  std::uint64_t failed = 0;     // completed with a failure
  std::uint64_t received = 0;   // indicated frames written to the interface
  std::uint64_t dropped = 0;    // indicated frames the kernel or TransferData did not take
  std::uint64_t filter_changes = 0;
};

class TapBridge {
 public:
  // The bridge hands its set requests to `set`, which queues them with the
  // adapter's other requests (a driver takes one at a time) and calls
  // `done` with the driver's answer.
  using SetRequest =
      std::function<void(NDIS_OID oid, std::vector<std::uint8_t> data, std::function<void(NDIS_STATUS)> done)>;

  // How many of the stack's frames the driver may hold before the bridge
  // stops reading the interface; the kernel queues (and in the end drops)
  // the rest, as it does for any busy network card.
  static constexpr std::size_t kMaxInFlight = 64;
  // How often what the stack wants received is looked at: the kernel keeps
  // it on the interface and tells the descriptor nothing.
  static constexpr platform::Duration kWishesPeriod = std::chrono::seconds(1);

  TapBridge(platform::Loop& loop, platform::NdisHost& host, std::unique_ptr<platform::TapDevice> tap, SetRequest set,
            std::ostream& log);
  ~TapBridge();
  TapBridge(const TapBridge&) = delete;
  TapBridge& operator=(const TapBridge&) = delete;

  // The adapter runs as `id` (again, after a restart) with `address`: the
  // interface takes the address, and frames flow once the media connects.
  void attach(platform::NdisHost::AdapterId id, const platform::MacAddress& address);
  // The adapter is halted or gone: no carrier, nothing read.
  void detach();
  std::optional<platform::NdisHost::AdapterId> adapter() const { return id_; }

  // Fed from the host's observers for this bridge's adapter.
  void on_status(NDIS_STATUS status);
  void on_receive(const platform::ReceiveIndication& indication);
  void on_send_complete(NdisPacket* packet, NDIS_STATUS status);

  const platform::TapDevice& tap() const { return *tap_; }
  const TapCounts& counts() const { return counts_; }
  bool carrier() const { return carrier_; }

 private:
  void set_carrier(bool on);
  void update_reading();
  void read_frames();
  void follow_wishes();

  platform::Loop& loop_;
  platform::NdisHost& host_;
  std::unique_ptr<platform::TapDevice> tap_;
  SetRequest set_;
  std::ostream& log_;
  std::optional<platform::NdisHost::AdapterId> id_;
  bool connected_ = false;
  bool carrier_ = false;
  platform::WatchId watch_ = 0;
  platform::TimerId wishes_timer_ = 0;
  std::optional<platform::ReceiveWishes> applied_;
  // Answers of the driver find this expired once the bridge is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Frames the driver holds, kept where they are until it completes them.
  std::map<NdisPacket*, std::unique_ptr<platform::StackPacket>> in_flight_;
  TapCounts counts_;
};

}  // namespace koralhost
