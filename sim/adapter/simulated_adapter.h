#pragma once
// One simulated adapter as the programs and the tests bring it up: the
// substitute controller with its firmware on its bus (a PC Card's registers
// at an I/O base with an interrupt, or USB messages on a bus of its own), the
// simulated air around it with an access point, a capture of that air, and
// the NDIS host with the bus's driver loaded: KORALNDS for the PC Card,
// KORALUSB for the USB adapter.
//
// A USB adapter's firmware is driven by its bus's thread as well as by the
// loop's: whatever the loop's side does to it goes through with_firmware(),
// the air included.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/bus/io_bus.h"
#include "platform/loop/loop.h"
#include "platform/ndis/keyword_store.h"
#include "platform/ndis/ndis_host.h"
#include "platform/usb/usb_bus.h"
#include "sim/adapter/adapter_bus.h"
#include "sim/air/air.h"
#include "sim/air/pcap_writer.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/pc_card.h"
#include "sim/mac/usb_adapter.h"

namespace sim {

// The system's side: the host's I/O bus and the NDIS host that loads the
// driver of one kind of adapter.
class AdapterHost {
 public:
  AdapterHost(platform::Loop& loop, AdapterBus bus);
  AdapterHost(const AdapterHost&) = delete;
  AdapterHost& operator=(const AdapterHost&) = delete;

  NDIS_STATUS load_driver();

  AdapterBus bus() const { return bus_; }
  platform::Loop& loop() { return loop_; }
  platform::IoBus& io() { return io_; }
  platform::NdisHost& ndis() { return ndis_; }

 private:
  platform::Loop& loop_;
  AdapterBus bus_;
  platform::IoBus io_;
  platform::NdisHost ndis_;
};

// Where a PC Card sits; a USB adapter has neither.
struct CardSlot {
  std::uint64_t io_base = 0x300;
  std::uint32_t irq = 10;
};

// The access point a user asks for; what is not given follows the
// adapter's keywords, so that the adapter finds it.
struct AccessPointWish {
  std::optional<std::string> ssid;
  std::uint8_t channel = 6;
  std::optional<std::string> key;  // 10 or 26 hexadecimal digits
};

// SSID: the wish's, else the SSID keyword unless it asks for any network.
// WEP: on when WepReq is non-zero or a key is wished for; the keys are the
// wished key in every slot, else those the WEP keywords spell for this
// adapter (its address and serial, as the driver derives them).
AccessPointConfig access_point_for(const AccessPointWish& wish, const platform::KeywordStore& keywords,
                                   const MacFirmware& firmware);

// Keywords as a command line or a file gives them: the last value wins.
platform::KeywordStore keyword_store(const std::vector<std::pair<std::string, std::string>>& keywords);

class SimulatedAdapter {
 public:
  // The device is plugged in at once (see inserted()). `number` is the
  // adapter's place among its host's adapters: its permanent address and
  // serial follow from it (AdapterIdentity::numbered). With `shared_air`
  // the adapter is one station of that air (which must outlive it) instead
  // of the only one on an air of its own.
  explicit SimulatedAdapter(AdapterHost& host, CardSlot slot = {}, unsigned number = 0, Air* shared_air = nullptr);
  // Halts the adapter if it still runs, before its device goes.
  ~SimulatedAdapter();
  SimulatedAdapter(const SimulatedAdapter&) = delete;
  SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

  AdapterBus bus() const { return host_.bus(); }
  const CardSlot& slot() const { return slot_; }
  // False when a PC Card's I/O window was already taken.
  bool inserted() const;
  // "PC Card at I/O 0x300, interrupt 10" or "USB adapter".
  std::string where() const;
  // A PC Card's "I/O 0x300, interrupt 10"; nothing for a USB adapter.
  std::string resources() const;

  Air& air() { return *air_in_use_; }
  // This adapter's station on its air.
  Air::StationId station() const { return station_; }
  // An access point on the air as `access_point_for` makes it.
  Air::Id add_access_point(const AccessPointWish& wish, const platform::KeywordStore& keywords);
  // Writes the air to `path` as a pcap capture; false when it cannot.
  bool capture_to(const std::string& path, std::uint32_t start_seconds);
  PcapWriter* capture() { return capture_.get(); }

  // Initialises the adapter with `keywords` and its device's resources.
  platform::NdisHost::Initialized initialize(const platform::KeywordStore& keywords,
                                             std::string name = "\\DEVICE\\0001");
  // The adapter of the last initialise.
  std::optional<platform::NdisHost::AdapterId> id() const { return id_; }
  bool running() const;
  core::AdapterContext& context();
  void halt();

  // A query or set as the network stack sends it; one the driver pends is
  // waited for, and its completion is the answer. `buffer` holds `length`
  // bytes. A driver that does not complete a pended request within
  // kRequestPatience is halted, which gives the request (and the buffer)
  // back.
  static constexpr platform::Duration kRequestPatience{10'000'000};
  platform::NdisHost::RequestResult request(bool as_set, NDIS_OID oid, void* buffer, unsigned length);

  // Runs `fn` with the firmware to itself.
  void with_firmware(const std::function<void(MacFirmware&)>& fn);
  // A USB adapter's device, for what only it does (messages of its own,
  // spoilt answers, being pulled out); nullptr for a PC Card.
  UsbAdapter* usb_device() { return usb_.get(); }

  // Lets a USB bus finish what it can and the loop run what that woke,
  // until neither has anything left; on a PC Card, what is due now.
  void settle();
  // Runs the loop for `duration`. On the virtual clock a USB adapter's bus
  // is settled every millisecond of it, so its thread keeps up with time.
  void run_for(platform::Duration duration);
  // Runs until `done()` (checked every millisecond on the virtual clock) or
  // `timeout`; returns done().
  bool run_until(const std::function<bool()>& done, platform::Duration timeout);

 private:
  bool stepped() const;

  AdapterHost& host_;
  CardSlot slot_;
  std::unique_ptr<platform::UsbBus> usb_bus_;
  std::unique_ptr<PcCard> card_;
  std::unique_ptr<UsbAdapter> usb_;
  std::unique_ptr<PcapWriter> capture_;
  std::unique_ptr<Air> air_;
  Air* air_in_use_ = nullptr;
  Air::StationId station_ = 0;
  std::optional<platform::NdisHost::AdapterId> id_;
};

}  // namespace sim
