#pragma once
// The driver host as a service: the operating system of the package. It
// installs its adapters (PC Cards, or USB adapters) in the registry the way
// the system does for the Windows family in effect, reads each adapter's
// keywords from its parameters key at every initialise, runs the adapters
// under their driver as stations of one simulated air with an access point,
// and
// serves KORALIOC: a
// request reaches the driver as an information request on the NT families,
// and through the driver's registration with the request module on 95/98/ME.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/koralhost/tap_bridge.h"
#include "client/common/adapter_discovery.h"
#include "platform/ioc/ioc_server.h"
#include "platform/ndis/keyword_store.h"
#include "platform/ndis/ndis_host.h"
#include "platform/ndis/request_module.h"
#include "platform/registry/registry.h"
#include "platform/system/windows_family.h"
#include "sim/adapter/simulated_adapter.h"

namespace koralhost {

inline const char* const kAdapterDescription = sim::adapter_description(sim::AdapterBus::PcCard);
inline const char* const kUsbAdapterDescription = sim::adapter_description(sim::AdapterBus::Usb);

struct ServiceOptions {
  int cards = 1;
  // Written to every adapter's parameters key when it is installed; what
  // the key already holds otherwise stays (the user's settings).
  std::vector<std::pair<std::string, std::string>> keywords;
  // The access point on the adapters' air: what is not given follows the
  // SSID and WEP keys the first adapter's keywords give it.
  sim::AccessPointWish access_point;
  // The bus of each adapter in turn, the last one repeated: {PcCard, Usb}
  // with three adapters gives a PC Card and two USB adapters.
  std::vector<sim::AdapterBus> buses = {sim::AdapterBus::PcCard};
  // Not empty: adapter i is behind the TAP interface named this followed
  // by i, and carries the kernel's traffic.
  std::string tap_prefix;
  // Not empty: everything on the air goes to this pcap file.
  std::string capture;
  // Further access points on the air, other networks on other channels,
  // for a site survey to find.
  int neighbours = 0;
};

// The product's request module as a 95/98/ME system offers it to drivers:
// it keeps each adapter's registration and calls its query handler.
class RequestModuleHost final : public platform::RequestModule {
 public:
  static constexpr std::uint32_t kVersion = 0x200;
  std::uint32_t version() override { return kVersion; }
  std::uint32_t register_adapter(void* adapter_context, std::string_view instance_name,
                                 std::string_view vendor_description, MiniportQueryInformationHandler query) override;
  std::uint32_t notify(std::uint32_t, NDIS_HANDLE, void*) override { return 0; }
  void deregister(std::uint32_t registration) override { registrations_.erase(registration); }

  struct Registration {
    void* context = nullptr;
    std::string instance;
    MiniportQueryInformationHandler query = nullptr;
  };
  const Registration* find(void* context) const;
  std::size_t registered() const { return registrations_.size(); }

 private:
  std::map<std::uint32_t, Registration> registrations_;
  std::uint32_t next_ = 1;
};

class DriverService final : public platform::ioc::Backend {
 public:
  DriverService(platform::Loop& loop, platform::Registry& registry, platform::WindowsFamily family,
                ServiceOptions options, std::ostream& log);
  ~DriverService() override;
  DriverService(const DriverService&) = delete;
  DriverService& operator=(const DriverService&) = delete;

  // Loads the driver, installs and initialises every adapter. False when the
  // driver did not load or no adapter came up (the log says why).
  bool start();
  // Halts every running adapter; true when each gave everything back.
  bool stop();

  // Halts one adapter while the others run on; true when it gave
  // everything back (or was not running).
  bool halt(const std::string& name);
  // Halts the adapter and initialises it again, with the keywords its
  // parameters key holds now.
  bool restart(const std::string& name);

  // Takes every adapter's access point out of its station's reach, or
  // brings it back, as walking away and back would.
  void set_access_points_in_range(bool in_range);

  // The instance names of the adapters, in order.
  std::vector<std::string> names() const;
  std::string parameters_key(const std::string& name) const;
  // The adapter's keywords as initialise reads them from its parameters key.
  platform::KeywordStore keywords_of(const std::string& name);

  // The NDIS host of the adapter's driver (each bus has its own driver); of
  // the first adapter's bus when no name is given, even before start.
  platform::NdisHost& host(std::string_view name = {});
  sim::AdapterBus bus_of(int index) const;
  std::optional<platform::NdisHost::AdapterId> adapter_id(std::string_view name) const;
  const RequestModuleHost& request_module() const { return module_; }
  // The air every adapter of the service is a station of.
  sim::Air& air() { return air_; }
  // Lets every adapter finish what it can now (a USB adapter's bus thread
  // catches up with the loop's clock), for a loop on the virtual clock.
  void settle();
  // The adapter's TAP interface, when the service was asked for them.
  const TapBridge* tap(const std::string& name) const;

  // platform::ioc::Backend. A request the driver pends is answered from the
  // loop when the driver completes it (or, after the request patience of a
  // simulated adapter, when the adapter is halted for it); an adapter's
  // further requests wait for it, as the system hands them one at a time.
  std::vector<platform::ioc::AdapterEntry> adapters() override;
  bool has_adapter(std::string_view name) override;
  void start_request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t> buffer,
                     Done done) override;

 private:
  // A request for the adapter's driver; its buffer is the driver's while
  // the request pends.
  struct Asked {
    std::uint32_t code = 0;
    std::vector<std::uint8_t> buffer;
    Done done;
    // A set of a standard object, as a bound protocol makes one (the
    // private requests of KORALIOC go as queries).
    bool set = false;
  };
  struct Adapter {
    std::string name;        // class subkey, or NT 4.0 service name
    std::string parameters;  // its parameters key
    sim::AdapterBus bus = sim::AdapterBus::PcCard;
    sim::AdapterHost* system = nullptr;  // its driver's
    std::unique_ptr<sim::SimulatedAdapter> device;
    std::optional<platform::NdisHost::AdapterId> id;  // while it runs
    // The first is with the driver, pended when `pended` is set.
    std::deque<Asked> asked;
    bool pended = false;
    platform::TimerId patience = 0;
    std::unique_ptr<TapBridge> tap;
  };
  Adapter* find(std::string_view name);
  const Adapter* find(std::string_view name) const;
  void install(Adapter& adapter, int index);
  // Where the card `index` sits: its parameters key's IoBaseAddress and
  // InterruptNumber when they are there (the PC Card page writes them),
  // else the next free defaults; recorded in the key either way.
  sim::CardSlot place(const Adapter& adapter, int index);
  bool initialize(Adapter& adapter);
  bool halt(Adapter& adapter);
  // Puts the adapter behind its TAP interface `index`; false (said in the
  // log) when the interface cannot be made.
  bool open_tap(Adapter& adapter, int index);
  // The adapter was halted: its interface loses the carrier, what it was
  // asked fails.
  void halted(Adapter& adapter);
  // The adapter that `host` knows as `id`.
  Adapter* running(const platform::NdisHost* host, platform::NdisHost::AdapterId id);
  // The system side of `bus`: its host with its driver, made and loaded the
  // first time an adapter of that bus comes; nullptr when the driver did
  // not load (the log says why).
  sim::AdapterHost* system_for(sim::AdapterBus bus);
  void add_neighbours();
  // Hands the adapter's waiting requests to its driver until one pends.
  void next_request(Adapter& adapter);
  void end_request(Adapter& adapter, const Answer& answer);
  void request_completed(const platform::NdisHost* host, platform::NdisHost::AdapterId id,
                         const platform::AdapterReports::RequestCompletion& end);
  // The adapter was halted: whatever it was asked fails.
  void fail_requests(Adapter& adapter);

  platform::Loop& loop_;
  platform::Registry& registry_;
  platform::WindowsFamily family_;
  client::RegistryHelpers helpers_;
  client::AdapterLayout layout_;
  ServiceOptions options_;
  std::ostream& log_;
  // One per bus in use, in the order they came.
  std::vector<std::unique_ptr<sim::AdapterHost>> systems_;
  RequestModuleHost module_;
  // Before the adapters, so that it outlives their stations.
  sim::Air air_;
  std::unique_ptr<sim::PcapWriter> capture_;
  std::optional<sim::Air::Id> access_point_;
  std::vector<std::unique_ptr<Adapter>> adapters_;
  // Completions posted to the loop find this expired once the service is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koralhost
