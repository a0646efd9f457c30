#pragma once
// Everything of one adapter for its whole life: settings from the keywords,
// what the firmware told us at bring-up, link and media state, counters,
// transmit bookkeeping, key material and the controller it talks through.
// Allocated zeroed at initialise, freed by halt.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/core/hw/controller_port.h"
#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/receive_state.h"
#include "drivers/core/transmit/transmit_state.h"
#include "drivers/core/wep/iv_sequence.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_key_slots.h"
#include "platform/ndis/ndis.h"

namespace core {

using MacAddress = std::array<std::uint8_t, 6>;

inline constexpr std::size_t kStatisticsCounters = 44;
inline constexpr std::size_t kMulticastListSize = 32;
inline constexpr std::size_t kIbssPeers = 16;
inline constexpr std::uint32_t kLookahead = 1500;

// Link states (also answered by the link-state request).
namespace link {
inline constexpr std::uint16_t kDown = 0;
inline constexpr std::uint16_t kConnected = 1;
inline constexpr std::uint16_t kSearching = 4;
inline constexpr std::uint16_t kStartedOrOutOfRange = 5;
inline constexpr std::uint16_t kSilent = 6;
}  // namespace link

// Bus types of the BusType keyword (the NDIS interface types).
namespace bus {
inline constexpr std::uint8_t kIsa = 1;
inline constexpr std::uint8_t kPci = 5;
inline constexpr std::uint8_t kPcCard = 8;
}  // namespace bus

struct IbssPeer {
  std::uint8_t in_use = 0;
  std::uint8_t short_preamble = 0;
  MacAddress address{};
  std::uint8_t rate = 0;           // 500 kbit/s units
  std::uint8_t transmit_rate = 0;  // 100 kbit/s units
  std::uint16_t age = 0;           // ten-second periods
};

// Scan, driver-managed IBSS and media-delay state.
struct LinkWatch {
  std::uint32_t silence_counter = 0;  // counts seconds without any event since bring-up
  std::int32_t disconnect_delay = -1;
  std::int32_t connect_delay = -1;
  std::uint16_t kept_link_code = 0;
  std::uint8_t scan_pending = 0;
  std::uint8_t ibss_seen = 0;
  std::uint8_t ibss_ten_seconds = 0;
  std::array<IbssPeer, kIbssPeers> peers{};
  std::uint8_t ibss_rate = 22;          // 500 kbit/s units, TxRate's fixed IBSS rate
  std::uint8_t ibss_basic_rate = 22;    // 500 kbit/s units
  std::uint32_t ibss_default_rate = 0;  // 100 kbit/s units
};

struct AdapterContext {
  // A transport may extend the context with its own state; the adapter list
  // frees it through this base.
  AdapterContext() = default;
  AdapterContext(AdapterContext&&) = default;
  AdapterContext& operator=(AdapterContext&&) = default;
  virtual ~AdapterContext() = default;

  // `next` owns the rest of the driver-wide adapter list.
  std::unique_ptr<AdapterContext> next;
  NDIS_HANDLE ndis_handle = nullptr;
  NDIS_HANDLE configuration_handle = nullptr;
  std::uint8_t running_win9x = 0;
  std::uint8_t ibss_in_driver = 0;
  std::uint32_t helper_registration = 0;
  std::uint8_t bus_type = bus::kPcCard;
  std::uint32_t port_type = 0;
  std::uint32_t rts_threshold = 0;
  std::uint32_t frag_threshold = 0;
  std::uint32_t tx_rate = 0;
  std::uint32_t channel = 0;
  std::uint16_t atim_window = 0;
  std::uint16_t listen_interval = 0;
  std::uint16_t ap_density = 0;
  std::string ssid;
  std::string station_name;
  MacAddress permanent_address{};
  MacAddress current_address{};
  MacAddress configured_address{};
  std::uint32_t packet_filter = 0;
  std::array<std::uint32_t, kStatisticsCounters> statistics{};
  std::uint16_t link_state = link::kDown;
  std::uint32_t disconnect_reported = 0;
  std::uint32_t current_lookahead = 0;
  std::uint8_t request_nesting = 0;
  std::uint32_t enable_radio = 0;
  std::uint32_t multicast_count = 0;
  std::array<MacAddress, kMulticastListSize> multicast_list{};
  DownloadBuffer download;
  std::uint16_t adapter_variant = 0;
  std::uint16_t firmware_level = 0;
  std::uint8_t network_type = 0;
  std::uint8_t encapsulation = 0;
  std::uint8_t default_key_id = 0;
  std::uint8_t key_slot = 0;
  WepKeySlots wep_keys;
  // The IV block: taken from the context's address and the configuration
  // handle at start, so that adapters and starts differ.
  IvSequence iv_sequence;
  std::uint16_t iv_repeat_factor = 0;
  std::uint8_t wep_capable = 0;
  std::uint8_t wep_req = 0;
  std::uint8_t exclude_unencrypted = 0;
  std::uint8_t decrypt_in_driver = 0;
  std::uint8_t encrypt_in_driver = 0;
  std::uint16_t wep_factor = 0;
  std::uint8_t key_length = 0;
  std::string default_keys;
  std::string esar_hps_sap;
  std::string vendor_desc;
  std::uint32_t firmware_version = 0;
  std::string firmware_identity;
  std::uint16_t ps_mode = 0;
  std::uint16_t ps_level = 0;
  std::uint16_t authent_alg = 0;
  std::uint16_t preamble_mode = 0;
  std::uint8_t regulatory_domain = 0;
  std::uint16_t channel_mask = 0;
  std::uint8_t phy_type = 0;
  MacAddress current_bssid{};
  std::uint16_t supported_rates = 0;
  std::uint16_t beacon_period = 0;
  std::uint16_t basic_rates = 0;
  NdisMiniportTimer timer;
  std::uint8_t timer_running = 0;
  std::uint8_t use_aux_port_patch = 0;
  std::array<std::uint8_t, 12> serial{};
  std::uint8_t keys_made = 0;
  std::string profile_id;
  LinkWatch watch;
  // The received frame being indicated and the fragments being joined.
  ReceiveState receive;
  // Send found no free transmit buffer; the end of interrupt handling tells
  // the stack to send again.
  std::uint8_t send_resources_wanted = 0;
  // The work pool: the key-schedule cache of the in-driver WEP.
  std::unique_ptr<Rc4ScheduleCache> work_pool;
  std::uint8_t quiesced = 0;
  NdisPacket* send_head = nullptr;
  NdisPacket* send_tail = nullptr;
  std::uint32_t send_count = 0;
  TransmitState transmit;
  NdisMiniportInterrupt interrupt;
  std::uint8_t interrupt_registered = 0;
  std::uint32_t interrupt_vector = 0;
  std::uint32_t interrupt_level = 0;
  std::uint32_t interrupt_mode = 0;  // 1 latched, 0 level-sensitive
  std::uint32_t slot_number = 0;
  std::uint64_t io_base = 0;
  std::uint32_t io_length = 0;
  std::uint64_t register_base = 0;
  std::int32_t reset_countdown = -1;

  // Our own bookkeeping, so that the halt path frees exactly what was built.
  std::uint8_t registers_mapped = 0;
  std::uint8_t shutdown_registered = 0;
  std::uint8_t timer_initialized = 0;
  std::uint8_t linked = 0;
  // The port keywords land here before they become vector, level and base.
  std::uint32_t keyword_interrupt_number = 0;
  std::uint32_t keyword_io_base = 0;
  // The USB adapter's read and write buffers.
  std::uint16_t num_alloc_rx_bufs = 0;
  std::uint16_t num_alloc_tx_bufs = 0;

  // The way to the controller (the transport's port); none before the
  // transport is up.
  std::unique_ptr<ControllerPort> controller;
  // The configuration sequence of a transport that runs its own order; the
  // bring-up fails when it does. Unset: the PC Card's, which never fails.
  bool (*configuration_sequence)(AdapterContext&) = nullptr;

  bool device_gone() const { return controller && controller->device_gone(); }
  bool radio_enabled() const { return enable_radio != 0; }

  // The end of a packet the stack handed over. A transport whose handlers
  // run on several threads queues it for its own completion timer instead.
  virtual void complete_send(NdisPacket* packet, NDIS_STATUS status) {
    NdisMSendComplete(ndis_handle, packet, status);
  }
};

}  // namespace core
