#pragma once
// How an Ethernet packet from the stack becomes what the firmware sends: an
// 802.11 data frame behind the firmware's 60-byte transmit descriptor.
//
//   0  10 bytes status and reserved (0)     36 u16 sequence control (0)
//  10  u16 rate (high byte: IBSS peer rate)  38 6 bytes address 4 (0)
//  12  u16 transmit control 0x0008           44 u16 data length
//  14  u16 frame control                     46 6 bytes 802.3 destination
//  16  u16 duration (0)                      52 6 bytes 802.3 source
//  18, 24, 30  addresses 1-3                 58 u16 802.3 length, big-endian
//  60  the payload (data length bytes)
//
// An Ethernet II packet's payload is its type and data behind an RFC 1042
// header, or behind the 802.1H header for IPX and AppleTalk ARP, whose
// translation the receiver must be able to undo; an 802.3 packet's payload is
// what follows its header. The packet comes as a chain of buffers of any
// length at any address; the frame is gathered from it in one pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/frame_conversion.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "platform/ndis/ndis.h"

namespace core {

// The SNAP header without its type.
inline constexpr std::size_t kSnapPrefixBytes = 6;
// The firmware buffer: 1600 bytes, of which the write check takes 8 after
// the (evenly rounded) frame.
inline constexpr std::size_t kTxBufferBytes = 1600;
inline constexpr std::size_t kTxCheckBytes = 8;
inline constexpr std::size_t kMaxTxDataLength = kTxBufferBytes - frame_desc::kBytes - kTxCheckBytes;

inline constexpr std::uint16_t kTxControl = 0x0008;
inline constexpr std::uint16_t kMaxLengthField = 1500;

inline constexpr std::array<std::uint8_t, kSnapPrefixBytes> kRfc1042Prefix = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, kSnapPrefixBytes> kBridgeTunnelPrefix = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};

// Port type 1 (infrastructure) sends to the distribution system; port
// type 4 is the IBSS the driver manages.
inline constexpr std::uint32_t kPortTypeInfrastructure = 1;
inline constexpr std::uint32_t kPortTypeDriverIbss = 4;

// The packet's buffers in order, totalled once.
class PacketChain {
 public:
  explicit PacketChain(const NdisPacket& packet);

  std::size_t length() const { return length_; }
  std::size_t buffer_count() const { return buffers_.size(); }
  // Copies out.size() bytes from `offset` of the packet.
  void copy(std::size_t offset, std::span<std::uint8_t> out) const;
  // The Ethernet type or 802.3 length field; the packet must hold a header.
  std::uint16_t type_or_length() const;

 private:
  std::span<const NdisPacket::Buffer> buffers_;
  std::size_t length_ = 0;
};

// Where the frame goes and how it is marked.
struct TransmitHeader {
  std::uint32_t port_type = kPortTypeInfrastructure;
  std::array<std::uint8_t, 6> bssid{};
  bool wep = false;
  // 100 kbit/s units; non-zero only for a driver-managed IBSS peer.
  std::uint8_t rate = 0;
};

std::uint16_t data_frame_control(std::uint32_t port_type, bool wep);

enum class BuildResult { Built, Empty, Unfit };

// The descriptor and payload of a plain frame into `out`. Empty: nothing to
// send. Unfit: a packet shorter than an Ethernet header, or longer than a
// firmware buffer holds.
BuildResult build_plain_frame(const PacketChain& packet, const TransmitHeader& header, std::vector<std::uint8_t>& out);

// The WEP key material of one encrypted frame.
struct WepSealing {
  Rc4ScheduleCache& cache;
  std::span<const std::uint8_t, 3> iv;
  std::uint8_t key_index = 0;
  std::span<const std::uint8_t> key;
};

// The same frame sealed with WEP: the payload is the IV header, the
// encrypted plaintext and its encrypted ICV; the 802.3 length field carries
// the plaintext length. The WEP bit is set whatever `header` says.
BuildResult build_encrypted_frame(const PacketChain& packet, const TransmitHeader& header, const WepSealing& sealing,
                                  std::vector<std::uint8_t>& out);

}  // namespace core
