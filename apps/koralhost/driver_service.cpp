/*
 * Runs simulated adapters under their drivers as a service and answers requests for them. start
 * makes one AdapterHost per bus, loads that bus's driver and hooks its completion, status, receive
 * and send-complete callbacks. For each adapter it then writes registry keys, places the card,
 * builds the simulated device, sets up the access point once, optionally attaches a TAP bridge,
 * and initialises the adapter. KORALIOC and TAP requests queue per adapter in `asked`, and
 * next_request hands them to the driver one at a time. A pended request ends through
 * request_completed, through the patience timer, or through fail_requests when the adapter halts.
 */
#include "apps/koralhost/driver_service.h"

#include <strings.h>

#include <ctime>

#include "apps/koralhost/adapter_report.h"
#include "apps/koralhost/air_setup.h"
#include "apps/koralhost/host_options.h"
#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/receive/packet_filter.h"
#include "platform/ndis/status_names.h"

namespace koralhost {

namespace {

using platform::RegRoot;

// Default slot of card i: I/O 0x300 + 0x40*i, IRQ 10 + i. Index 2 gives 0x380 and IRQ 12.
constexpr std::uint64_t kFirstIoBase = 0x300;
constexpr std::uint64_t kIoStride = 0x40;
constexpr std::uint32_t kFirstIrq = 10;

// Whether the driver reads `name` as a hexadecimal number: a DWORD value
// is then handed over in that base.
bool hexadecimal_keyword(const std::string& name) {
  // A name missing from the keyword table counts as decimal.
  const core::KeywordDescriptor* d = find_keyword(name);
  return d && d->parameter_type == core::keyword_type::kHexadecimal;
}

}  // namespace

std::uint32_t RequestModuleHost::register_adapter(void* adapter_context, std::string_view instance_name,
                                                  std::string_view, MiniportQueryInformationHandler query) {
  // Handles start at 1 and only grow, so a handle freed by deregister is not reused.
  const std::uint32_t handle = next_++;
  registrations_[handle] = Registration{adapter_context, std::string(instance_name), query};
  return handle;
}

const RequestModuleHost::Registration* RequestModuleHost::find(void* context) const {
  // The map is ordered by handle, so if two registrations share a context, the lower handle wins.
  for (const auto& [handle, r] : registrations_) {
    if (r.context == context) return &r;
  }
  return nullptr;
}

DriverService::DriverService(platform::Loop& loop, platform::Registry& registry, platform::WindowsFamily family,
                             ServiceOptions options, std::ostream& log)
    : loop_(loop),
      registry_(registry),
      family_(family),
      helpers_(registry, family),
      layout_(client::AdapterLayout::for_version(platform::version_word(family))),
      options_(std::move(options)),
      log_(log),
      air_(loop) {
  air_.set_log_capacity(0);
}

DriverService::~DriverService() { stop(); }

sim::AdapterBus DriverService::bus_of(int index) const {
  if (options_.buses.empty()) return sim::AdapterBus::PcCard;
  // An index past the list takes its last bus. With {PcCard, Usb}, index 2 gives min(2, 1) = 1,
  // which is Usb.
  return options_.buses[std::min(static_cast<std::size_t>(index), options_.buses.size() - 1)];
}

platform::NdisHost& DriverService::host(std::string_view name) {
  sim::AdapterHost* system = nullptr;
  if (name.empty()) {
    // Before start too, so that what the system does to the first adapter
    // may be arranged beforehand.
    system = system_for(bus_of(0));
  } else if (Adapter* a = find(name)) {
    system = a->system;
  }
  // Also thrown when the bus's driver failed to load, since system_for then gives nullptr.
  if (!system) throw std::out_of_range("no adapter " + std::string(name));
  return system->ndis();
}

void DriverService::install(Adapter& adapter, int index) {
  // The NetworkCards layout names an adapter by its driver's name plus a one-based number. Any
  // other layout uses a four-digit class subkey, so index 3 gives "0003".
  const bool cards = layout_.kind == client::AdapterLayout::Kind::NetworkCards;
  char subkey[8];
  std::snprintf(subkey, sizeof subkey, "%04d", index);
  adapter.name = cards ? std::string(sim::driver_name(adapter.bus)) + std::to_string(index + 1) : std::string(subkey);
  const char* description = sim::adapter_description(adapter.bus);
  // Every write of the installation goes in one registry transaction.
  registry_.transaction([&] {
    adapter.parameters =
        client::install_adapter(helpers_, layout_, adapter.name, std::to_string(index + 1), description);
    if (family_ == platform::WindowsFamily::Win9x) {
      helpers_.write_number(RegRoot::LocalMachine, adapter.parameters, "RunningWin9X", 1);
    }
    // The driver's name for the adapter, as its installation gives it.
    std::string vendor;
    // VendorDesc is written only when missing, so a value already in the key stays.
    if (!helpers_.read_text(RegRoot::LocalMachine, adapter.parameters, "VendorDesc", vendor)) {
      helpers_.write_text(RegRoot::LocalMachine, adapter.parameters, "VendorDesc", description);
    }
    // Written after the installation on every start, so these overwrite same-named values the user
    // left in the key.
    for (const auto& [name, value] : options_.keywords) {
      helpers_.write_text(RegRoot::LocalMachine, adapter.parameters, name, value);
    }
  });
}

sim::CardSlot DriverService::place(const Adapter& adapter, int index) {
  sim::CardSlot slot{kFirstIoBase + kIoStride * static_cast<unsigned>(index), kFirstIrq + static_cast<unsigned>(index)};
  // 95/98/ME keeps a card's resources with its configuration manager, and
  // shows no PC Card page.
  if (adapter.bus != sim::AdapterBus::PcCard || family_ == platform::WindowsFamily::Win9x) return slot;
  // A value read from the key replaces the default only when it is positive, and for the IRQ only
  // when it is also below 32. The slot in use is then written back, so the key always holds it.
  long base = 0, irq = 0;
  if (helpers_.read_hex_number(RegRoot::LocalMachine, adapter.parameters, "IoBaseAddress", base) && base > 0) {
    slot.io_base = static_cast<std::uint64_t>(base);
  }
  if (helpers_.read_number(RegRoot::LocalMachine, adapter.parameters, "InterruptNumber", irq) && irq > 0 && irq < 32) {
    slot.irq = static_cast<std::uint32_t>(irq);
  }
  registry_.transaction([&] {
    helpers_.write_hex_number(RegRoot::LocalMachine, adapter.parameters, "IoBaseAddress", static_cast<long>(slot.io_base));
    helpers_.write_number(RegRoot::LocalMachine, adapter.parameters, "InterruptNumber", static_cast<long>(slot.irq));
  });
  return slot;
}

platform::KeywordStore DriverService::keywords_of(const std::string& name) {
  platform::KeywordStore store;
  const Adapter* adapter = find(name);
  if (!adapter) return store;
  // Enumerates the key's values by index until value_at returns nothing.
  for (std::size_t i = 0;; ++i) {
    const auto v = registry_.value_at(RegRoot::LocalMachine, adapter->parameters, i);
    if (!v) break;
    switch (v->value.type) {
      case platform::REG_SZ:
        store.set(v->name, v->value.as_text());
        break;
      case platform::REG_MULTI_SZ: {
        // Handed on as the list's texts joined by NULs.
        std::string texts;
        // {"a", "b"} becomes "a\0b". An empty list becomes an empty string.
        for (const auto& t : v->value.as_texts()) texts += t + '\0';
        if (!texts.empty()) texts.pop_back();
        store.set(v->name, texts);
        break;
      }
      case platform::REG_DWORD:
        // A DWORD that cannot be read is left out. A hexadecimal keyword goes as uppercase with no
        // prefix: 255 gives "FF" rather than "255".
        if (const auto n = v->value.as_dword()) {
          char text[16];
          std::snprintf(text, sizeof text, hexadecimal_keyword(v->name) ? "%X" : "%u", *n);
          store.set(v->name, text);
        }
        break;
      default:
        break;  // the driver reads no binary keywords
    }
  }
  return store;
}

bool DriverService::initialize(Adapter& adapter) {
  platform::NdisHost& host = adapter.system->ndis();
  // The keywords are read again at each initialise, so a restart picks up registry changes.
  const auto init = adapter.device->initialize(keywords_of(adapter.name), "\\DEVICE\\" + adapter.name);
  if (init.status != NDIS_STATUS_SUCCESS) {
    log_ << "adapter " << adapter.name << ": initialise failed: " << platform::status_words(init.status) << "\nerror log\n"
         << describe_error_log(host.reports(init.id).error_log.entries());
    return false;
  }
  // What a bound protocol asks for first: its own frames and broadcasts.
  // Without it the adapter indicates nothing, so a refusal fails it.
  std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
  // The filter is set before adapter.id is assigned. If the driver refuses it, the adapter is
  // halted and stays without an id, so it does not count as running.
  const auto filtered = host.set_information(init.id, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
  if (filtered.status != NDIS_STATUS_SUCCESS) {
    log_ << "adapter " << adapter.name << ": the driver refused the packet filter: "
         << platform::status_words(filtered.status) << "\n";
    host.halt(init.id);
    return false;
  }
  // Only from here do running(), has_adapter() and adapters() see the adapter. Status and receive
  // callbacks before this point are dropped.
  adapter.id = init.id;
  if (adapter.tap) {
    const auto* context = static_cast<const core::AdapterContext*>(host.adapter_context(init.id));
    adapter.tap->attach(init.id, context->current_address);
    // An adapter in an ad hoc mode counts as connected from the start and
    // indicates nothing: the carrier starts from what the driver says now.
    std::uint32_t media = 1;
    // media starts at 1, so a failed query raises no carrier. A reply of 0 does.
    if (host.query_information(init.id, OID_GEN_MEDIA_CONNECT_STATUS, &media, sizeof media).status ==
            NDIS_STATUS_SUCCESS &&
        media == 0) {
      adapter.tap->on_status(NDIS_STATUS_MEDIA_CONNECT);
    }
  }
  const std::string resources = adapter.device->resources();
  log_ << "adapter " << adapter.name << ": " << sim::adapter_description(adapter.bus) << (resources.empty() ? "" : " at " + resources)
       << ", initialised\n  parameters HKEY_LOCAL_MACHINE\\"
       << adapter.parameters << "\n";
  return true;
}

sim::AdapterHost* DriverService::system_for(sim::AdapterBus bus) {
  for (auto& system : systems_) {
    if (system->bus() == bus) return system.get();
  }
  // The first adapter of a bus makes its host and loads the driver. Later adapters of that bus
  // reuse it.
  auto made = std::make_unique<sim::AdapterHost>(loop_, bus);
  platform::NdisHost* host = &made->ndis();
  // On 95/98/ME the request module is offered before the driver loads.
  if (family_ == platform::WindowsFamily::Win9x) host->offer_request_module("KORALIOC.vxd", &module_);
  const NDIS_STATUS loaded = made->load_driver();
  if (loaded != NDIS_STATUS_SUCCESS) {
    log_ << sim::driver_name(bus) << " did not load: " << platform::status_words(loaded) << "\nerror log\n"
         << describe_error_log(host->driver_error_log().entries());
    // The failed host is not kept, so a later adapter on that bus tries to load the driver again.
    return nullptr;
  }
  // Completions come from inside the driver, which takes no request there:
  // they are served from the loop.
  host->on_request_complete([this, host, alive = std::weak_ptr<int>(alive_)](
                                platform::NdisHost::AdapterId id, const platform::AdapterReports::RequestCompletion& end) {
    loop_.post([this, host, alive, id, end] {
      if (!alive.expired()) request_completed(host, id, end);
    });
  });
  // Indications for an adapter not running (not yet initialised, or halted) find no match and are
  // ignored.
  host->on_status([this, host](platform::NdisHost::AdapterId id, NDIS_STATUS status) {
    Adapter* a = running(host, id);
    if (!a) return;
    log_ << "adapter " << a->name << ": " << platform::status_words(status) << "\n" << std::flush;
    if (a->tap) a->tap->on_status(status);
  });
  host->on_receive([this, host](platform::NdisHost::AdapterId id, const platform::ReceiveIndication& indication) {
    Adapter* a = running(host, id);
    if (a && a->tap) a->tap->on_receive(indication);
  });
  host->on_send_complete([this, host](platform::NdisHost::AdapterId id, NdisPacket* packet, NDIS_STATUS status) {
    Adapter* a = running(host, id);
    if (a && a->tap) a->tap->on_send_complete(packet, status);
  });
  systems_.push_back(std::move(made));
  return systems_.back().get();
}

DriverService::Adapter* DriverService::running(const platform::NdisHost* host, platform::NdisHost::AdapterId id) {
  for (auto& a : adapters_) {
    // An id is compared together with its host, since each bus has its own host numbering its
    // adapters.
    if (a->id == id && &a->system->ndis() == host) return a.get();
  }
  return nullptr;
}

bool DriverService::start() {
  if (!options_.capture.empty()) {
    // The capture takes the current wall-clock time as its timestamp base.
    capture_ = std::make_unique<sim::PcapWriter>(options_.capture, static_cast<std::uint32_t>(std::time(nullptr)));
    if (!capture_->ok()) {
      log_ << "cannot write the capture " << options_.capture << "\n";
      return false;
    }
    air_.capture_to(capture_.get());
  }
  int running = 0;
  for (int i = 0; i < options_.cards; ++i) {
    auto adapter = std::make_unique<Adapter>();
    adapter->bus = bus_of(i);
    adapter->system = system_for(adapter->bus);
    // A driver that fails to load ends start at once with false. Adapters already added stay.
    if (!adapter->system) return false;
    install(*adapter, i);
    const sim::CardSlot slot = place(*adapter, i);
    adapter->device = std::make_unique<sim::SimulatedAdapter>(*adapter->system, slot, static_cast<unsigned>(i), &air_);
    // A card that cannot be inserted is logged and skipped. The index still advances, so later
    // cards keep their default slots.
    if (!adapter->device->inserted()) {
      log_ << "adapter " << adapter->name << ": the card cannot sit at I/O 0x" << std::hex << slot.io_base << std::dec
           << "\n";
      continue;
    }
    adapters_.push_back(std::move(adapter));
    Adapter& added = *adapters_.back();
    // The access point follows what the registry gives the first adapter.
    if (!access_point_) {
      access_point_ = added.device->add_access_point(options_.access_point, keywords_of(added.name));
      log_ << "adapter " << added.name << ": " << describe_access_point(air_.access_point(*access_point_));
      add_neighbours();
    }
    // A TAP interface that cannot be opened ends start with false.
    if (!options_.tap_prefix.empty() && !open_tap(added, i)) return false;
    // start succeeds when at least one adapter initialised.
    if (initialize(added)) ++running;
  }
  return running > 0;
}

bool DriverService::open_tap(Adapter& adapter, int index) {
  const std::string name = options_.tap_prefix + std::to_string(index);
  try {
    auto tap = std::make_unique<platform::TapDevice>(name);
    // The adapter sits in a unique_ptr, so capturing it by reference survives adapters_ growing.
    adapter.tap = std::make_unique<TapBridge>(
        loop_, adapter.system->ndis(), std::move(tap),
        [this, &adapter](NDIS_OID oid, std::vector<std::uint8_t> data, std::function<void(NDIS_STATUS)> done) {
          // TAP requests join the same queue as KORALIOC requests, marked as sets, and report only
          // their status back.
          adapter.asked.push_back(
              {oid, std::move(data), [done = std::move(done)](const Answer& answer, std::vector<std::uint8_t>) {
                 done(answer.status);
               },
               true});
          next_request(adapter);
        },
        log_);
  } catch (const platform::TapError& e) {
    log_ << "adapter " << adapter.name << ": " << e.what() << "\n";
    return false;
  }
  log_ << "adapter " << adapter.name << ": behind interface " << name << "\n";
  return true;
}

void DriverService::add_neighbours() {
  static constexpr std::uint8_t kChannels[] = {1, 11, 3, 9};
  for (int k = 1; k <= options_.neighbours; ++k) {
    sim::AccessPointConfig ap;
    ap.ssid = "neighbour-" + std::to_string(k);
    // Neighbour k gets bssid byte 0x10+k, channels cycling 1, 11, 3, 9, and signal 50-10k with a
    // floor of 5. So k=5 gets channel 1 and signal max(5, 0) = 5.
    ap.bssid[5] = static_cast<std::uint8_t>(0x10 + k);
    ap.channel = kChannels[(k - 1) % std::size(kChannels)];
    ap.signal = static_cast<std::uint16_t>(std::max(5, 50 - 10 * k));
    // Every other one wants WEP, with a key no station here has.
    if (k % 2 == 1) {
      ap.privacy = true;
      ap.keys[0] = {0x0B, 0xAD, 0xC0, 0xFF, 0xEE};
    }
    ap.host_mac[5] = static_cast<std::uint8_t>(0xE0 + k);
    ap.host_ip[3] = static_cast<std::uint8_t>(100 + k);
    air_.add_access_point(ap);
    log_ << "air: " << describe_access_point(ap);
  }
}

void DriverService::settle() {
  for (auto& a : adapters_) a->device->settle();
}

const TapBridge* DriverService::tap(const std::string& name) const {
  const Adapter* a = find(name);
  return a ? a->tap.get() : nullptr;
}

void DriverService::halted(Adapter& adapter) {
  if (adapter.tap) adapter.tap->detach();
  fail_requests(adapter);
}

void DriverService::set_access_points_in_range(bool in_range) {
  if (access_point_) air_.set_in_range(*access_point_, in_range);
}

bool DriverService::halt(Adapter& a) {
  // An adapter not running counts as having given everything back.
  if (!a.id) return true;
  platform::NdisHost& host = a.system->ndis();
  host.halt(*a.id);
  halted(a);
  // The reports are read after the halt, then the id is dropped so the adapter no longer counts as
  // running.
  const auto& left = host.reports(*a.id).left_behind;
  log_ << "adapter " << a.name << ": halted, "
       << (left.empty() ? "everything given back" : std::to_string(left.size()) + " resources left behind") << "\n";
  a.id.reset();
  return left.empty();
}

bool DriverService::halt(const std::string& name) {
  Adapter* a = find(name);
  return a && halt(*a);
}

bool DriverService::stop() {
  bool clean = true;
  // halt comes first in the &&, so every adapter is halted even after one leaves resources behind.
  for (auto& a : adapters_) clean = halt(*a) && clean;
  if (capture_) {
    // The capture is detached from the air before flushing, so nothing is written to it
    // afterwards.
    air_.capture_to(nullptr);
    capture_->flush();
    log_ << "capture: " << capture_->frames() << " frames of the air in " << options_.capture << "\n";
    capture_.reset();
  }
  return clean;
}

bool DriverService::restart(const std::string& name) {
  Adapter* a = find(name);
  if (!a) return false;
  // The halt's result is ignored. Only initialise decides what restart returns.
  halt(*a);
  return initialize(*a);
}

std::vector<std::string> DriverService::names() const {
  std::vector<std::string> out;
  for (const auto& a : adapters_) out.push_back(a->name);
  return out;
}

std::string DriverService::parameters_key(const std::string& name) const {
  const Adapter* a = find(name);
  return a ? a->parameters : std::string();
}

DriverService::Adapter* DriverService::find(std::string_view name) {
  for (auto& a : adapters_) {
    // Case-insensitive comparison of equal lengths. The length bound lets a string_view that is
    // not NUL-terminated be compared.
    if (a->name.size() == name.size() && ::strncasecmp(a->name.c_str(), name.data(), name.size()) == 0) return a.get();
  }
  return nullptr;
}

const DriverService::Adapter* DriverService::find(std::string_view name) const {
  return const_cast<DriverService*>(this)->find(name);
}

std::optional<platform::NdisHost::AdapterId> DriverService::adapter_id(std::string_view name) const {
  const Adapter* a = find(name);
  return a ? a->id : std::nullopt;
}

std::vector<platform::ioc::AdapterEntry> DriverService::adapters() {
  std::vector<platform::ioc::AdapterEntry> out;
  for (const auto& a : adapters_) {
    // Only running adapters are listed.
    if (a->id) out.push_back({a->name, sim::adapter_description(a->bus), a->parameters});
  }
  return out;
}

bool DriverService::has_adapter(std::string_view name) {
  const Adapter* a = find(name);
  return a && a->id;
}

void DriverService::start_request(std::string_view name, std::uint32_t code, std::vector<std::uint8_t> buffer,
                                  Done done) {
  Adapter* a = find(name);
  if (!a || !a->id) {
    // An unknown or halted adapter is answered at once, and the buffer is handed back.
    done({NDIS_STATUS_ADAPTER_NOT_FOUND, 0, 0}, std::move(buffer));
    return;
  }
  // Queued behind any request still with the driver.
  a->asked.push_back({code, std::move(buffer), std::move(done)});
  next_request(*a);
}

void DriverService::next_request(Adapter& a) {
  // Synchronous answers keep the loop going. It stops at the first request that pends.
  while (!a.pended && !a.asked.empty()) {
    Asked& asked = a.asked.front();
    // An empty buffer reaches the driver as a null pointer with length 0.
    void* data = asked.buffer.empty() ? nullptr : asked.buffer.data();
    const auto length = static_cast<unsigned>(asked.buffer.size());
    // The adapter stopped running while this request waited, so each waiting request fails in
    // turn.
    if (!a.id) {
      end_request(a, {NDIS_STATUS_ADAPTER_NOT_FOUND, 0, 0});
    } else if (platform::NdisHost& host = a.system->ndis(); family_ == platform::WindowsFamily::Win9x && !asked.set) {
      // The request module calls the driver's query handler itself, which
      // answers before it returns.
      const auto* registration = module_.find(host.adapter_context(*a.id));
      // No registration for the adapter's context answers NOT_READY and moves on to the next
      // request.
      if (!registration) {
        end_request(a, {NDIS_STATUS_ADAPTER_NOT_READY, 0, 0});
        continue;
      }
      unsigned written = 0, needed = 0;
      const NDIS_STATUS status = registration->query(registration->context, asked.code, data, length, &written, &needed);
      end_request(a, {status, written, needed});
    } else {
      // Every private request may go as a query: the driver hands what its
      // query handler does not know to its set handler.
      auto r = asked.set ? host.set_information(*a.id, asked.code, data, length)
                         : host.query_information(*a.id, asked.code, data, length);
      // A request of KORALIOC has no direction: one the driver has no query
      // for (a scan, a key) is handed to it as a set, the buffer being the
      // value.
      if (!asked.set && (r.status == NDIS_STATUS_NOT_SUPPORTED || r.status == NDIS_STATUS_INVALID_OID)) {
        // The retry as a set uses the same buffer and length.
        r = host.set_information(*a.id, asked.code, data, length);
      }
      if (r.status != NDIS_STATUS_PENDING) {
        end_request(a, {r.status, r.done, r.needed});
        continue;
      }
      a.pended = true;
      // A driver that never completes it is halted, which gives the request
      // (and its buffer) back.
      a.patience = loop_.add_timer(sim::SimulatedAdapter::kRequestPatience, [this, &a] {
        a.patience = 0;
        a.device->halt();
        if (a.tap) a.tap->detach();
        // When nothing is pended by now, there is no request left to end.
        if (!a.pended) return;
        a.pended = false;
        end_request(a, {NDIS_STATUS_FAILURE, 0, 0});
        next_request(a);
      });
    }
  }
}

void DriverService::end_request(Adapter& a, const Answer& answer) {
  // The request leaves the queue before done runs, so a done that queues another request finds the
  // queue in order.
  Asked asked = std::move(a.asked.front());
  a.asked.pop_front();
  asked.done(answer, std::move(asked.buffer));
}

void DriverService::request_completed(const platform::NdisHost* host, platform::NdisHost::AdapterId id,
                                      const platform::AdapterReports::RequestCompletion& end) {
  for (auto& a : adapters_) {
    // A completion for an adapter with nothing pended is ignored, for example when the patience
    // timer already failed the request.
    if (a->id != id || &a->system->ndis() != host || !a->pended) continue;
    a->pended = false;
    if (a->patience) loop_.cancel(a->patience);
    a->patience = 0;
    end_request(*a, {end.status, end.done, end.needed});
    next_request(*a);
    return;
  }
}

void DriverService::fail_requests(Adapter& a) {
  if (a.patience) loop_.cancel(a.patience);
  a.patience = 0;
  // The pended request fails along with every waiting one.
  a.pended = false;
  while (!a.asked.empty()) end_request(a, {NDIS_STATUS_FAILURE, 0, 0});
}

}  // namespace koralhost
