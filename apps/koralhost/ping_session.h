#pragma once
// The station's side of the traffic koralhost makes, as a protocol above
// the miniport would: once the media connects it asks for the hardware
// address of the host behind the access point, then pings it, sending
// through the driver's Send and reading the answers from the receive
// indications. Every packet stays alive until the driver completes it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/loop/loop.h"
#include "platform/ndis/ndis_host.h"
#include "platform/ndis/stack_packet.h"
#include "sim/air/ip_host.h"

namespace koralhost {

struct PingCounts {
  std::uint32_t sent = 0;  // packets handed to Send
  std::uint32_t completed = 0;
  std::uint32_t refused = 0;  // Send said resources; the system sent them again
  std::uint32_t arp_replies = 0;
  std::uint32_t echo_requests = 0;
  std::uint32_t echo_replies = 0;
  std::uint32_t received = 0;  // receive indications of any kind
};

class PingSession {
 public:
  PingSession(platform::Loop& loop, platform::NdisHost& host, platform::NdisHost::AdapterId adapter,
              sim::Ipv4Address own_ip, sim::Ipv4Address target_ip, int pings, std::ostream& out);
  ~PingSession();
  PingSession(const PingSession&) = delete;
  PingSession& operator=(const PingSession&) = delete;

  // Feed from the host's observers.
  void on_status(NDIS_STATUS status);
  void on_receive(const platform::ReceiveIndication& indication);
  void on_send_complete(NdisPacket* packet, NDIS_STATUS status);

  const PingCounts& counts() const { return counts_; }
  // Packets the driver still holds.
  std::size_t outstanding() const { return in_flight_.size(); }

 private:
  void send(const sim::EthernetFrame& frame);
  void ask_address();
  void ping();
  sim::dot11::Address own_mac() const;

  platform::Loop& loop_;
  platform::NdisHost& host_;
  platform::NdisHost::AdapterId adapter_;
  sim::Ipv4Address own_ip_;
  sim::Ipv4Address target_ip_;
  int pings_;
  std::ostream& out_;
  std::optional<sim::dot11::Address> target_mac_;
  bool connected_ = false;
  std::uint16_t sequence_ = 0;
  std::map<std::uint16_t, platform::TimePoint> echo_sent_;
  std::map<NdisPacket*, std::unique_ptr<platform::StackPacket>> in_flight_;
  platform::TimerId timer_ = 0;
  PingCounts counts_;
};

// Routes the host's status indications, receive indications and send
// completions to `session` whenever it holds one; `on_status` sees every
// status indication first.
void route_reports(platform::NdisHost& host, const std::unique_ptr<PingSession>& session,
                   std::function<void(NDIS_STATUS)> on_status = {});

}  // namespace koralhost
