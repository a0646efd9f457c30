/*
 * Brings up one simulated adapter on either bus and runs the loop so that a USB bus's thread keeps
 * pace with it. The constructor builds the air, the device and its station. initialize() hands the
 * driver either the USB bus or the PC Card's port and interrupt resources. request(), run_for()
 * and run_until() drive the loop through settle(), so the bus thread and the loop drain each other
 * before time moves. access_point_for() builds the access point from the same keywords and
 * firmware identity the driver reads, so both sides agree on the SSID and the WEP keys.
 */
#include "sim/adapter/simulated_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/wep/wep_keys.h"
#include "drivers/pccard/koralnds.h"
#include "drivers/usb/koralusb.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

// How finely a USB adapter's time is cut on the virtual clock.
constexpr platform::Duration kStep = 1ms;

}  // namespace

// io_ and ndis_ are built in declaration order, after loop_, so the NDIS host receives an I/O bus
// that is already constructed.
AdapterHost::AdapterHost(platform::Loop& loop, AdapterBus bus) : loop_(loop), bus_(bus), io_(loop), ndis_(loop, io_) {}

NDIS_STATUS AdapterHost::load_driver() {
  // Which driver entry point is loaded depends only on the bus chosen at construction.
  return ndis_.load_driver(bus_ == AdapterBus::Usb ? usb::DriverEntry : pccard::DriverEntry);
}

AccessPointConfig access_point_for(const AccessPointWish& wish, const platform::KeywordStore& keywords,
                                   const MacFirmware& firmware) {
  // An absent keyword falls back to the given default; a keyword that is present but empty comes
  // back empty.
  const auto keyword = [&](const char* name, const char* fallback) { return keywords.get(name).value_or(fallback); };
  AccessPointConfig ap;
  const std::string ssid = keyword("SSID", "ANY");
  // A wished SSID wins. Otherwise an SSID keyword of ANY (in any case), or an empty one, leaves
  // ap.ssid at its default, and any other value is cut to 32 bytes, the longest SSID 802.11
  // allows.
  if (wish.ssid) {
    ap.ssid = *wish.ssid;
  } else if (::strcasecmp(ssid.c_str(), "ANY") != 0 && !ssid.empty()) {
    ap.ssid = ssid.substr(0, 32);
  }
  ap.channel = wish.channel;

  // strtol gives 0 for text that is not a number, which leaves WEP off unless a key is wished for.
  const long wep_req = std::strtol(keyword("WepReq", "0").c_str(), nullptr, 10);
  ap.privacy = wep_req != 0 || wish.key.has_value();
  if (!ap.privacy) return ap;
  if (wish.key) {
    const std::vector<std::uint8_t> key = core::decode_hex_key_text(*wish.key);
    // The same key sits in every slot, so the access point can open frames whichever key index the
    // driver transmits with.
    for (auto& slot : ap.keys) slot = key;
    return ap;
  }
  core::WepKeySources sources;
  const std::string phrase = keyword("EsarHpsSap", "");
  const std::string text = keyword("DefaultKeys", "");
  sources.pass_phrase = phrase;
  sources.key_text = text;
  // A WepReq of 6 selects 13-byte keys; any other non-zero value selects 5-byte keys.
  sources.key_length = wep_req == 6 ? 13 : 5;
  // The keys are derived from the adapter's address and serial, so these inputs are taken from the
  // firmware.
  std::copy(firmware.identity().address.begin(), firmware.identity().address.end(), sources.keying.address.begin());
  if (auto serial = firmware.record(core::rid::kAdapterSerial)) {
    const std::vector<std::uint8_t> bytes = core::words_to_bytes(*serial);
    // At most the keying serial's size is copied. A longer record is cut, and a shorter one leaves
    // the rest of the keying serial as it was.
    std::copy_n(bytes.begin(), std::min(bytes.size(), sources.keying.serial.size()), sources.keying.serial.begin());
  }
  const core::DerivedWepKeys derived = core::derive_wep_keys(sources);
  for (std::size_t i = 0; i < ap.keys.size(); ++i) {
    // Each derived key is cut to the chosen key length.
    ap.keys[i].assign(derived.keys[i].begin(), derived.keys[i].begin() + static_cast<std::ptrdiff_t>(sources.key_length));
  }
  const long key_id = std::strtol(keyword("DefaultKeyId", "1").c_str(), nullptr, 10);
  // A key index chosen by the derivation wins. Otherwise DefaultKeyId is clamped to 1..4 and made
  // zero-based, so "0" gives index 0 and "9" gives index 3.
  ap.tx_key = static_cast<std::uint8_t>(
      derived.default_key_index.value_or(static_cast<std::uint8_t>(std::clamp(key_id, 1L, 4L) - 1)));
  return ap;
}

platform::KeywordStore keyword_store(const std::vector<std::pair<std::string, std::string>>& keywords) {
  platform::KeywordStore store;
  for (const auto& [name, value] : keywords) store.set(name, value);
  return store;
}

SimulatedAdapter::SimulatedAdapter(AdapterHost& host, CardSlot slot, unsigned number, Air* shared_air)
    : host_(host), slot_(slot) {
  // An adapter on its own gets an air of its own, with the air's log capacity set to 0.
  if (!shared_air) {
    air_ = std::make_unique<Air>(host_.loop());
    air_->set_log_capacity(0);
  }
  air_in_use_ = shared_air ? shared_air : air_.get();
  if (bus() == AdapterBus::Usb) {
    usb_bus_ = std::make_unique<platform::UsbBus>();
    usb_ = std::make_unique<UsbAdapter>(*usb_bus_, AdapterIdentity::numbered(number));
    usb_->insert();
    // The air gets a runner that wraps each of its calls in usb_->with_firmware, so the air's use
    // of the firmware goes through the same path as the loop's.
    station_ = air_in_use_->add_station(usb_->firmware(), [this](const std::function<void()>& fn) {
      usb_->with_firmware([&](MacFirmware&, MacUsbFrontEnd&) { fn(); });
    });
  } else {
    card_ = std::make_unique<PcCard>(host_.io(), slot_.io_base, MacRegisterFrontEnd::Mapping::Ports,
                                     AdapterIdentity::numbered(number));
    const std::uint32_t irq = slot_.irq;
    platform::NdisHost& ndis = host_.ndis();
    // ndis is captured by reference, so the host must outlive the card's firmware.
    card_->firmware().on_interrupt = [&ndis, irq] { ndis.interrupt(irq); };
    station_ = air_in_use_->add_station(card_->firmware());
  }
}

SimulatedAdapter::~SimulatedAdapter() {
  if (running()) halt();
  // The air lets go of the firmware first, then the capture it writes to goes.
  air_in_use_->remove_station(station_);
  if (capture_) air_in_use_->capture_to(nullptr);
  // Only an air of its own is destroyed here; a shared air is left to its owner, since air_ is
  // null in that case.
  air_.reset();
}

// The constructor sets exactly one of card_ and usb_, chosen by the bus.
bool SimulatedAdapter::inserted() const { return card_ ? card_->inserted() : usb_->inserted(); }

std::string SimulatedAdapter::where() const {
  return bus() == AdapterBus::Usb ? "USB adapter" : "PC Card at " + resources();
}

std::string SimulatedAdapter::resources() const {
  if (bus() == AdapterBus::Usb) return {};
  char text[64];
  std::snprintf(text, sizeof text, "I/O 0x%llX, interrupt %u", static_cast<unsigned long long>(slot_.io_base),
                slot_.irq);
  return text;
}

Air::Id SimulatedAdapter::add_access_point(const AccessPointWish& wish, const platform::KeywordStore& keywords) {
  AccessPointConfig config;
  // The config is built inside with_firmware, so a USB adapter's firmware identity is read through
  // the same guarded path as the bus uses.
  with_firmware([&](MacFirmware& firmware) { config = access_point_for(wish, keywords, firmware); });
  return air_in_use_->add_access_point(std::move(config));
}

bool SimulatedAdapter::capture_to(const std::string& path, std::uint32_t start_seconds) {
  auto writer = std::make_unique<PcapWriter>(path, start_seconds);
  if (!writer->ok()) return false;
  // The air is switched to the new writer before capture_ takes it over, so any previous writer is
  // destroyed only after the air has stopped using it.
  air_in_use_->capture_to(writer.get());
  capture_ = std::move(writer);
  return true;
}

platform::NdisHost::Initialized SimulatedAdapter::initialize(const platform::KeywordStore& keywords, std::string name) {
  platform::AdapterConfig config;
  config.keywords = keywords;
  // What installing the adapter gives its driver: the name of the product
  // on this bus, which the driver's own default (the PC Card's) is not.
  if (!config.keywords.get("VendorDesc")) config.keywords.set("VendorDesc", adapter_description(bus()));
  config.name = std::move(name);
  if (bus() == AdapterBus::Usb) {
    // A USB adapter's driver receives the bus itself and no port or interrupt resources.
    config.usb_device = usb_bus_.get();
  } else {
    NdisResource port;
    port.Type = CmResourceTypePort;
    port.Start = slot_.io_base;
    // The port range spans the card's whole register window.
    port.Length = card_->registers().span();
    NdisResource irq;
    irq.Type = CmResourceTypeInterrupt;
    // Vector and Level both take the slot's interrupt number.
    irq.Vector = irq.Level = slot_.irq;
    config.resources = std::vector<NdisResource>{port, irq};
  }
  const auto init = host_.ndis().initialize_adapter(std::move(config));
  // The id is stored whatever the status, so id() reports the last attempt.
  id_ = init.id;
  return init;
}

bool SimulatedAdapter::running() const { return id_ && host_.ndis().running(*id_); }

core::AdapterContext& SimulatedAdapter::context() {
  // id_.value() throws std::bad_optional_access when the adapter was never initialized.
  return *static_cast<core::AdapterContext*>(host_.ndis().adapter_context(id_.value()));
}

void SimulatedAdapter::halt() {
  if (!running()) return;
  host_.ndis().halt(*id_);
  // Settling after the halt lets the bus completions and the loop work it triggered finish before
  // halt returns.
  settle();
}

platform::NdisHost::RequestResult SimulatedAdapter::request(bool as_set, NDIS_OID oid, void* buffer,
                                                            unsigned length) {
  platform::NdisHost& ndis = host_.ndis();
  const platform::NdisHost::AdapterId id = id_.value();
  // Counting completions before the call tells a completion of this request apart from earlier
  // ones.
  const auto& completions = ndis.reports(id).request_completions;
  const std::uint64_t before = completions.total();
  const auto r = as_set ? ndis.set_information(id, oid, buffer, length) : ndis.query_information(id, oid, buffer, length);
  if (r.status != NDIS_STATUS_PENDING) {
    // Whatever the adapter does meanwhile is served before the next request.
    settle();
    return r;
  }
  const auto completed = [&] { return completions.total() > before; };
  // Halting a driver that never completes the request gives the request back, so completed() is
  // checked again afterwards.
  if (!run_until(completed, kRequestPatience)) halt();
  if (!completed()) return {NDIS_STATUS_FAILURE, 0, 0};
  // The answer is read from the latest completion recorded.
  return {completions.back().status, completions.back().done, completions.back().needed};
}

void SimulatedAdapter::with_firmware(const std::function<void(MacFirmware&)>& fn) {
  if (usb_) {
    usb_->with_firmware([&](MacFirmware& firmware, MacUsbFrontEnd&) { fn(firmware); });
  } else {
    fn(card_->firmware());
  }
}

void SimulatedAdapter::settle() {
  if (!usb_bus_) {
    host_.loop().dispatch_pending();
    return;
  }
  // The bus is settled again after any dispatch, because loop work may submit transfers and
  // completions may queue loop work. The loop ends when a dispatch finds nothing to run.
  do {
    usb_bus_->settle();
  } while (host_.loop().dispatch_pending());
}

bool SimulatedAdapter::stepped() const {
  // Stepping is used only for a USB bus on the virtual clock, which could otherwise jump ahead of
  // the bus thread.
  return usb_bus_ && dynamic_cast<platform::VirtualLoop*>(&host_.loop()) != nullptr;
}

void SimulatedAdapter::run_for(platform::Duration duration) {
  platform::Loop& loop = host_.loop();
  if (!stepped()) {
    loop.run_for(duration);
    return;
  }
  const platform::TimePoint end = loop.now() + duration;
  while (loop.now() < end) {
    settle();
    // Each step is at most 1 ms, and the last one is shortened to end exactly at `end`: 2.5 ms
    // runs as 1, 1, then 0.5 ms.
    loop.run_for(std::min(kStep, end - loop.now()));
  }
  // A final settle finishes the work woken in the last step.
  settle();
}

bool SimulatedAdapter::run_until(const std::function<bool()>& done, platform::Duration timeout) {
  platform::Loop& loop = host_.loop();
  if (!stepped()) return loop.run_until(done, timeout);
  const platform::TimePoint end = loop.now() + timeout;
  for (;;) {
    // done() is checked after each settle and before each step, so a condition that is already
    // true returns without moving time. A timeout returns false only after settling at the
    // deadline.
    settle();
    if (done()) return true;
    if (loop.now() >= end) return false;
    loop.run_for(std::min(kStep, end - loop.now()));
  }
}

}  // namespace sim
