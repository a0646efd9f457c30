/*
 * Acts as a protocol above the simulated driver, producing ARP and ICMP echo traffic. on_status
 * starts the chain: a media connect arms a settle timer, and when it fires ask_address sends an
 * ARP request. on_receive takes the ARP reply, stores the target MAC and calls ping, which re-arms
 * a timer until the asked count has been sent. Every frame goes through send, which keeps the
 * packet in in_flight_ until on_send_complete sees it. route_reports wires the host's callbacks to
 * whatever session the caller's pointer holds at that moment.
 */
#include "apps/koralhost/ping_session.h"

#include <cstdio>
#include <string>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/bytes/byte_order.h"

namespace koralhost {

namespace {

using namespace std::chrono_literals;

// kSettle is the delay from a media connect to the ARP request, and kPingPeriod is the gap between
// echo requests. kIdentifier is put on every request and must appear in every reply that is
// counted.
constexpr platform::Duration kSettle = 200ms;
constexpr platform::Duration kPingPeriod = 500ms;
constexpr std::uint16_t kIdentifier = 0x4B48;

std::string ip_text(const sim::Ipv4Address& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." + std::to_string(ip[3]);
}

}  // namespace

PingSession::PingSession(platform::Loop& loop, platform::NdisHost& host, platform::NdisHost::AdapterId adapter,
                         sim::Ipv4Address own_ip, sim::Ipv4Address target_ip, int pings, std::ostream& out)
    : loop_(loop), host_(host), adapter_(adapter), own_ip_(own_ip), target_ip_(target_ip), pings_(pings), out_(out) {}

PingSession::~PingSession() {
  // Cancels a pending ARP or ping timer, so its callback never runs on a destroyed session.
  if (timer_) loop_.cancel(timer_);
}

sim::dot11::Address PingSession::own_mac() const {
  const auto* adapter = static_cast<const core::AdapterContext*>(host_.adapter_context(adapter_));
  return adapter->current_address;
}

void PingSession::on_status(NDIS_STATUS status) {
  if (status == NDIS_STATUS_MEDIA_DISCONNECT) connected_ = false;
  // A disconnect clears connected_, and a repeated connect is ignored. On a reconnect with no
  // timer pending, ARP is sent again; because target_mac_ is already set, the reply only updates
  // it and starts no new pings.
  if (status != NDIS_STATUS_MEDIA_CONNECT || connected_) return;
  connected_ = true;
  // Start once; a reconnect carries on with the pings already planned.
  if (timer_ || pings_ <= 0) return;
  timer_ = loop_.add_timer(kSettle, [this] {
    timer_ = 0;
    ask_address();
  });
}

void PingSession::send(const sim::EthernetFrame& frame) {
  const std::vector<std::uint8_t> bytes = frame.emit();
  // A protocol's headers and data rarely share one buffer: the Ethernet
  // header goes in a buffer of its own, the rest at an odd address.
  const std::size_t split[] = {14};
  auto packet = std::make_unique<platform::StackPacket>(bytes, split, true);
  NdisPacket* p = packet->get();
  // The packet is stored before Send, so a completion reported while Send is still running finds
  // and frees it. A packet refused for lack of resources stays here, counted as refused, awaiting
  // its completion.
  in_flight_[p] = std::move(packet);
  ++counts_.sent;
  const NDIS_STATUS status = host_.send(adapter_, *p);
  if (status == NDIS_STATUS_RESOURCES) {
    ++counts_.refused;
    return;
  }
  // Any other immediate status means the driver is done with the packet: it is freed now and not
  // counted as completed.
  if (status != NDIS_STATUS_PENDING) in_flight_.erase(p);
}

void PingSession::ask_address() {
  out_ << "  ARP: who has " << ip_text(target_ip_) << "?\n";
  send(sim::arp_request(own_mac(), own_ip_, target_ip_));
}

void PingSession::ping() {
  // With pings_ at 3, the first request goes out at the ARP reply, the second 500 ms later, the
  // third after 1000 ms, and no timer follows the third.
  if (!target_mac_ || sequence_ >= pings_) return;
  ++sequence_;
  ++counts_.echo_requests;
  const std::string text = "koralhost ping " + std::to_string(sequence_);
  echo_sent_[sequence_] = loop_.now();
  send(sim::echo_request(own_mac(), own_ip_, *target_mac_, target_ip_, kIdentifier, sequence_,
                         std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  if (sequence_ < pings_) {
    timer_ = loop_.add_timer(kPingPeriod, [this] {
      timer_ = 0;
      ping();
    });
  }
}

void PingSession::on_send_complete(NdisPacket* packet, NDIS_STATUS) {
  if (in_flight_.erase(packet)) ++counts_.completed;
}

void PingSession::on_receive(const platform::ReceiveIndication& indication) {
  ++counts_.received;
  // The frame is rebuilt from the indication's header followed by its lookahead; only those bytes
  // are parsed.
  std::vector<std::uint8_t> bytes = indication.header;
  bytes.insert(bytes.end(), indication.lookahead.begin(), indication.lookahead.end());
  const auto frame = sim::EthernetFrame::parse(bytes);
  if (!frame) return;
  const auto& p = frame->payload;
  // Accepts an ARP reply only: opcode 2 at offset 6, sender MAC at 8 to 13, and a sender IP at 14
  // to 17 that must equal the target's.
  if (frame->type_or_length == sim::ethertype::kArp && p.size() >= 28 && platform::get_be16(p, 6) == 2 &&
      std::equal(target_ip_.begin(), target_ip_.end(), p.begin() + 14)) {
    ++counts_.arp_replies;
    sim::dot11::Address mac{};
    std::copy_n(p.begin() + 8, 6, mac.begin());
    // Holds the 17 characters of "XX:XX:XX:XX:XX:XX" plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    out_ << "  ARP: " << ip_text(target_ip_) << " is at " << text << "\n";
    // Only the first reply starts pinging; later replies just replace the MAC.
    const bool first = !target_mac_;
    target_mac_ = mac;
    if (first) ping();
    return;
  }
  // An echo reply: IPv4 without options, ICMP type 0, our identifier.
  if (frame->type_or_length == sim::ethertype::kIpv4 && p.size() >= 28 && p[0] == 0x45 && p[9] == 1 && p[20] == 0 &&
      platform::get_be16(p, 24) == kIdentifier) {
    // The offsets rely on the 20-byte header that 0x45 guarantees: ICMP type at 20, identifier at
    // 24, sequence at 26.
    const std::uint16_t sequence = platform::get_be16(p, 26);
    auto it = echo_sent_.find(sequence);
    if (it == echo_sent_.end()) return;
    ++counts_.echo_replies;
    const double ms = std::chrono::duration<double, std::milli>(loop_.now() - it->second).count();
    // The sequence is erased once answered, so a duplicate reply, or a sequence never sent, is not
    // counted.
    echo_sent_.erase(it);
    char line[96];
    std::snprintf(line, sizeof line, "  ping: reply from %s seq=%u time=%.2f ms\n", ip_text(target_ip_).c_str(),
                  sequence, ms);
    out_ << line;
  }
}

void route_reports(platform::NdisHost& host, const std::unique_ptr<PingSession>& session,
                   std::function<void(NDIS_STATUS)> on_status) {
  // The lambdas hold a reference to the caller's unique_ptr, not to the session, so that pointer
  // must outlive the host's callbacks. While it is empty, reports are dropped, but on_status still
  // sees every status.
  host.on_status([&session, on_status = std::move(on_status)](platform::NdisHost::AdapterId, NDIS_STATUS status) {
    if (on_status) on_status(status);
    if (session) session->on_status(status);
  });
  host.on_receive([&session](platform::NdisHost::AdapterId, const platform::ReceiveIndication& indication) {
    if (session) session->on_receive(indication);
  });
  host.on_send_complete([&session](platform::NdisHost::AdapterId, NdisPacket* packet, NDIS_STATUS status) {
    if (session) session->on_send_complete(packet, status);
  });
}

}  // namespace koralhost
