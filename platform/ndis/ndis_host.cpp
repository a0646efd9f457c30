/*
 * Stands in for the NDIS system around one registered miniport. load_driver runs the driver entry,
 * whose service_* calls record the wrapper, characteristics, timers, port ranges, interrupts and
 * configurations on the current host. initialize_adapter and the system actions call the
 * registered handlers through enter, which makes this host current and counts nesting in depth_.
 * Reset, halt, shutdown and timer firing that arrive while depth_ is above zero are posted to the
 * loop instead of nesting. Sends and information requests may come from other threads under each
 * adapter's mutexes, while zero-delay timers set on other threads reach the host's thread through
 * an eventfd.
 */
#include "platform/ndis/ndis_host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <strings.h>

#include "platform/ndis/host_adapter.h"

namespace platform {

namespace {
// The host the miniport services act on for this thread. enter swaps it for the length of a
// handler call, and the destructor falls back to the latest remaining host.
thread_local NdisHost* current_host = nullptr;
// The hosts made on this thread and not yet gone, in the order they came:
// outside any driver call the latest is the current one.
thread_local std::vector<NdisHost*> hosts_of_thread;

// One instantiation per index gives each of the two entries its own address. It records the index
// against the adapter whose handle it got, ignores unknown handles and always answers success. For
// example, own_notify<1> called with adapter 0's handle appends 1 to adapter 0's notifications.
template <int Which>
NDIS_STATUS own_notify(NDIS_HANDLE adapter_handle, void*) {
  if (auto* adapter = NdisHost::current().adapter_by_handle(adapter_handle)) {
    adapter->reports.notifications.push_back(Which);
  }
  return NDIS_STATUS_SUCCESS;
}

// Formats in uppercase hex with a 0x prefix, so 768 becomes "0x300". The 24 bytes hold the 18
// characters of the largest 64-bit value plus the terminator.
std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}
}  // namespace

// Case-insensitive ordering, so "Speed" and "SPEED" are neither less than the other and name one
// entry.
bool KeywordStore::NoCase::operator()(const std::string& a, const std::string& b) const {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// Which host owns each driver timer, for zero-delay timers set on threads
// that have no host of their own (USB completions).
std::mutex timer_owners_mutex;
// A function-local static, so the map exists before first use from any thread. Every read and
// write goes through timer_owners_mutex.
std::map<const NdisMiniportTimer*, NdisHost*>& timer_owners() {
  static std::map<const NdisMiniportTimer*, NdisHost*> owners;
  return owners;
}

// After this, set_timer_from_any_thread finds no entry for this host's timers and throws, instead
// of reaching a destroyed host.
void forget_timers_of(NdisHost* host) {
  std::lock_guard lock(timer_owners_mutex);
  std::erase_if(timer_owners(), [host](const auto& entry) { return entry.second == host; });
}

}  // namespace

// Registers the host as the thread's latest and current one. It then makes a nonblocking eventfd
// whose readability makes the loop run take_foreign_timers. It throws runtime_error when eventfd
// fails.
NdisHost::NdisHost(Loop& loop, IoBus& bus)
    : loop_(loop), bus_(bus), thread_(std::this_thread::get_id()) {
  hosts_of_thread.push_back(this);
  current_host = this;
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
  // The watch captures this, so the destructor unwatches it before the host goes.
  wake_watch_ = loop_.watch_fd(wake_fd_, kReadable, [this](unsigned) { take_foreign_timers(); });
}

// Ownership entries are dropped first under the global mutex. Queued driver timers are then
// cancelled so no loop callback reaches this host, and the wake watch and descriptor follow.
NdisHost::~NdisHost() {
  forget_timers_of(this);
  for (auto& [timer, state] : timers_) {
    if (state.queued) loop_.cancel(state.queued);
  }
  loop_.unwatch(wake_watch_);
  ::close(wake_fd_);
  std::erase(hosts_of_thread, this);
  // For example, with hosts A then B made on one thread, destroying B makes A current again;
  // destroying A first leaves B current.
  if (current_host == this) current_host = hosts_of_thread.empty() ? nullptr : hosts_of_thread.back();
}

// The owner is looked up under the global mutex, and an uninitialised timer throws logic_error. On
// the owner's thread the timer is queued at once with zero delay. Elsewhere it is appended to the
// owner's foreign list and 1 is written to the eventfd; the counter sums writes, so several sets
// before the loop wakes are taken in one pass.
void NdisHost::set_timer_from_any_thread(NdisMiniportTimer* timer) {
  std::unique_lock lock(timer_owners_mutex);
  const auto owner = timer_owners().find(timer);
  if (owner == timer_owners().end()) throw std::logic_error("timer set before it was initialised");
  NdisHost& host = *owner->second;
  if (host.own_thread()) {
    // Released before queuing, so the global mutex covers only the lookup.
    lock.unlock();
    host.service_set_timer(timer, 0, false);
    return;
  }
  {
    std::lock_guard foreign(host.foreign_mutex_);
    host.foreign_timers_.push_back(timer);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(host.wake_fd_, &one, sizeof one);
}

// Runs on the host's thread from the wake watch. Reading resets the eventfd counter, so the
// descriptor stops being readable. The list is swapped out under the mutex, so the timers are set
// without holding it. A timer no longer in timers_, because its adapter was released meanwhile, is
// skipped.
void NdisHost::take_foreign_timers() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
  std::vector<NdisMiniportTimer*> timers;
  {
    std::lock_guard lock(foreign_mutex_);
    timers.swap(foreign_timers_);
  }
  for (NdisMiniportTimer* timer : timers) {
    if (timers_.count(timer)) service_set_timer(timer, 0, false);
  }
}

// Throws when no host exists on this thread, so a service called there fails with logic_error
// instead of dereferencing null.
NdisHost& NdisHost::current() {
  if (!current_host) throw std::logic_error("miniport service called with no NDIS host on this thread");
  return *current_host;
}

RequestModule* NdisHost::request_module(std::string_view name) const {
  // The match is case-insensitive but exact in length. With "Foo" offered, "FOO" returns the
  // module, while "Fo" or "Food" return null; with nothing offered every name returns null.
  if (!request_module_ || name.size() != request_module_name_.size()) return nullptr;
  return ::strncasecmp(name.data(), request_module_name_.data(), name.size()) == 0 ? request_module_ : nullptr;
}

// The outer host is saved and restored, so nested calls across hosts sharing a thread unwind to
// the right one. The catch puts depth_ and current_host back before rethrowing, so a throwing
// handler does not leave the host looking busy.
void NdisHost::enter(const std::function<void()>& call) {
  // Several hosts may share a thread (one per driver): whatever the driver
  // calls back while it runs reaches the host that called it.
  NdisHost* const outer = current_host;
  current_host = this;
  ++depth_;
  try {
    call();
  } catch (...) {
    --depth_;
    current_host = outer;
    throw;
  }
  --depth_;
  current_host = outer;
}

// The driver object is a static byte whose address alone is passed. During the entry the driver is
// expected to reach service_initialize_wrapper and service_register_miniport through current(),
// which fill wrapper_open_ and registered_. The entry's own status is returned.
NDIS_STATUS NdisHost::load_driver(DriverEntryFunction entry) {
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  static char driver_object = 0;
  static const char registry_path[] = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Miniport";
  enter([&] { status = entry(&driver_object, const_cast<char*>(registry_path)); });
  return status;
}

// Ids are indexes into adapters_, which only grows, so an id stays valid for the host's life. An
// id past the end throws out_of_range.
NdisHost::Adapter& NdisHost::at(AdapterId id) const {
  if (id >= adapters_.size()) throw std::out_of_range("no such adapter");
  return *adapters_[id];
}

NdisHost::Initialized NdisHost::initialize_adapter(AdapterConfig config) {
  if (!registered_ || !registered_->InitializeHandler) throw std::logic_error("no miniport is registered");
  // The adapter is stored before its handler runs, so services it calls can find it. Its address
  // is the adapter handle, and the address of its configuration_context field is the wrapper
  // configuration context.
  auto owned = std::make_unique<Adapter>();
  Adapter& adapter = *owned;
  adapter.id = adapters_.size();
  adapter.config = std::move(config);
  adapter.block.name = adapter.config.name;
  adapter.block.notify[0] = own_notify_entry(0);
  adapter.block.notify[1] = own_notify_entry(1);
  adapters_.push_back(std::move(owned));

  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  NDIS_STATUS open_error = NDIS_STATUS_SUCCESS;
  unsigned selected = 0;
  const auto& media = adapter.config.media;
  enter([&] {
    // selected receives the index into media that the miniport picked. It is kept only on success.
    status = registered_->InitializeHandler(&open_error, &selected, media.data(),
                                            static_cast<unsigned>(media.size()), &adapter,
                                            &adapter.configuration_context);
  });
  // context is filled by a service the driver calls during initialise; null here means it never
  // called it.
  if (status == NDIS_STATUS_SUCCESS && adapter.context == nullptr) {
    // A miniport that never set its attributes cannot be called.
    adapter.reports.left_behind.push_back("no adapter context");
    status = NDIS_STATUS_FAILURE;
  }
  if (status == NDIS_STATUS_SUCCESS) {
    adapter.initialized = true;
    adapter.selected_medium = selected;
  } else {
    // On failure release lists whatever the driver had claimed in left_behind, and the id is still
    // returned.
    release(adapter);
  }
  return {adapter.id, status};
}

// True only between a successful initialise and halt, so adapter_context returns null outside that
// window.
bool NdisHost::running(AdapterId id) const { return at(id).initialized && !at(id).halted; }
void* NdisHost::adapter_context(AdapterId id) const { return running(id) ? at(id).context : nullptr; }
// The Adapter's own address, the value adapter_by_handle matches.
NDIS_HANDLE NdisHost::adapter_handle(AdapterId id) const { return &at(id); }
NDIS_HANDLE NdisHost::configuration_context(AdapterId id) const { return &at(id).configuration_context; }
const AdapterReports& NdisHost::reports(AdapterId id) const { return at(id).reports; }

// The same capacity goes to the six logs listed; request_completions is left as it is.
void NdisHost::set_report_capacity(AdapterId id, std::size_t entries) {
  AdapterReports& r = at(id).reports;
  r.error_log.set_capacity(entries);
  r.status_indications.set_capacity(entries);
  r.reset_completions.set_capacity(entries);
  r.send_completions.set_capacity(entries);
  r.receive_indications.set_capacity(entries);
  r.notifications.set_capacity(entries);
}
NdisMiniportBlock& NdisHost::miniport_block(AdapterId id) { return at(id).block; }
NdisNotifyEntry NdisHost::own_notify_entry(int which) { return which == 0 ? own_notify<0> : own_notify<1>; }
unsigned NdisHost::selected_medium(AdapterId id) const { return at(id).selected_medium; }
std::uint32_t NdisHost::attributes(AdapterId id) const { return at(id).attributes; }
bool NdisHost::interrupt_registered(AdapterId id) const { return at(id).interrupt != nullptr; }
bool NdisHost::shutdown_handler_registered(AdapterId id) const { return at(id).shutdown_handler != nullptr; }

// The pending check matters because a one-shot that already ran may keep a nonzero id until
// fire_timer clears it.
std::size_t NdisHost::queued_timers(AdapterId id) const {
  const Adapter* adapter = &at(id);
  std::size_t n = 0;
  for (const auto& [timer, state] : timers_) {
    if (state.adapter == adapter && state.queued && loop_.pending(state.queued)) ++n;
  }
  return n;
}

NDIS_STATUS NdisHost::reset(AdapterId id, bool* addressing_reset) {
  Adapter& adapter = at(id);
  // While a handler runs, the reset is posted and PENDING is returned. The posted call's result
  // goes nowhere, and addressing_reset is not written for it.
  if (!running(id) || !registered_->ResetHandler) return NDIS_STATUS_FAILURE;
  if (depth_ > 0) {
    // The miniport is busy in a handler; the reset waits its turn.
    loop_.post([this, id] { reset(id); });
    return NDIS_STATUS_PENDING;
  }
  bool addressing = false;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  enter([&] { status = registered_->ResetHandler(&addressing, adapter.context); });
  if (addressing_reset) *addressing_reset = addressing;
  return status;
}

bool NdisHost::own_thread() const { return std::this_thread::get_id() == thread_; }

NdisHost::RequestResult NdisHost::query_information(AdapterId id, NDIS_OID oid, void* buffer, unsigned length) {
  return request(id, false, oid, buffer, length);
}

NdisHost::RequestResult NdisHost::set_information(AdapterId id, NDIS_OID oid, void* buffer, unsigned length) {
  return request(id, true, oid, buffer, length);
}

// Check order: a stopped adapter or a missing handler answers ADAPTER_NOT_READY, then a refused
// OID answers its injected status. Neither touches the request state.
NdisHost::RequestResult NdisHost::request(AdapterId id, bool set, NDIS_OID oid, void* buffer, unsigned length) {
  Adapter& adapter = at(id);
  RequestResult r{NDIS_STATUS_ADAPTER_NOT_READY};
  const auto handler_missing = set ? registered_->SetInformationHandler == nullptr
                                   : registered_->QueryInformationHandler == nullptr;
  if (!running(id) || handler_missing) return r;
  if (const auto refused = refused_requests_.find(oid); refused != refused_requests_.end()) {
    return RequestResult{refused->second};
  }
  const bool own = own_thread();
  // On the host's thread a request never arrives while a handler runs.
  if (own && depth_ > 0) throw std::logic_error("information request while a miniport handler runs");
  {
    std::unique_lock lock(adapter.request_mutex);
    // Only one request is outstanding per adapter. On the host's thread an earlier pended request
    // can only complete through the loop, so the loop runs for up to 30 seconds. Another thread
    // instead blocks on request_idle until end_request notifies it.
    if (adapter.request_outstanding) {
      if (own) {
        // The one before it ends on this thread's loop.
        lock.unlock();
        const bool idle = loop_.run_until(
            [&adapter] {
              std::lock_guard l(adapter.request_mutex);
              return !adapter.request_outstanding;
            },
            std::chrono::seconds(30));
        if (!idle) throw std::logic_error("information request while an earlier one never completes");
        lock.lock();
      } else {
        adapter.request_idle.wait(lock, [&adapter] { return !adapter.request_outstanding; });
      }
    }
    // Checked again after waiting, since a halt may have come in meanwhile.
    if (!running(id)) return r;
    adapter.request_outstanding = true;
    // Zeroed so a handler that writes neither count reports 0 and 0.
    adapter.request_done = adapter.request_needed = 0;
  }
  auto call = [&] {
    r.status = set ? registered_->SetInformationHandler(adapter.context, oid, buffer, length, &adapter.request_done,
                                                        &adapter.request_needed)
                   : registered_->QueryInformationHandler(adapter.context, oid, buffer, length,
                                                          &adapter.request_done, &adapter.request_needed);
  };
  // From another thread the handler runs without enter, so current_host and depth_ of this thread
  // stay untouched.
  if (own) enter(call);
  else call();
  // A pended request's counts are the miniport's until it completes it.
  if (r.status == NDIS_STATUS_PENDING) return r;
  // A synchronous end publishes the counts and frees the slot, waking any thread blocked in
  // request.
  std::lock_guard lock(adapter.request_mutex);
  r.done = adapter.request_done;
  r.needed = adapter.request_needed;
  adapter.request_outstanding = false;
  adapter.request_idle.notify_all();
  return r;
}

// Runs the loop until no request is outstanding or the timeout passes. It then answers with the
// latest request_completions entry, which service_request_complete pushes before freeing the slot.
// It gives nullopt on timeout or when no completion was ever recorded.
std::optional<NdisHost::RequestResult> NdisHost::wait_request(AdapterId id, Duration timeout) {
  Adapter& adapter = at(id);
  const bool ended = loop_.run_until(
      [&adapter] {
        std::lock_guard l(adapter.request_mutex);
        return !adapter.request_outstanding;
      },
      timeout);
  if (!ended || adapter.reports.request_completions.empty()) return std::nullopt;
  const auto& last = adapter.reports.request_completions.back();
  return RequestResult{last.status, last.done, last.needed};
}

// Also called by halt, so blocked requests wake, see running false and answer ADAPTER_NOT_READY.
void NdisHost::end_request(Adapter& adapter) {
  std::lock_guard lock(adapter.request_mutex);
  adapter.request_outstanding = false;
  adapter.request_idle.notify_all();
}

void NdisHost::halt(AdapterId id) {
  // Posted while a handler runs, as reset is. Otherwise HaltHandler runs first and the adapter is
  // marked halted. The request slot is then freed and waiting sends aborted with REQUEST_ABORTED.
  // Last, release lists what the driver still held and clears context.
  Adapter& adapter = at(id);
  if (!running(id)) return;
  if (depth_ > 0) {
    loop_.post([this, id] { halt(id); });
    return;
  }
  enter([&] { registered_->HaltHandler(adapter.context); });
  adapter.halted = true;
  end_request(adapter);
  abort_waiting_sends(adapter);
  release(adapter);
}

void NdisHost::shutdown(AdapterId id) {
  Adapter& adapter = at(id);
  // Runs only when the driver registered a shutdown handler. The handler gets the context given at
  // registration, not the adapter context.
  if (!running(id) || !adapter.shutdown_handler) return;
  if (depth_ > 0) {
    loop_.post([this, id] { shutdown(id); });
    return;
  }
  enter([&] { adapter.shutdown_handler(adapter.shutdown_context); });
}

void NdisHost::surprise_remove(AdapterId id) {
  Adapter& adapter = at(id);
  // Every range leaves the bus before halt, so the halt handler runs with its register windows
  // already gone. release then lists the ranges the driver never deregistered.
  for (const auto& range : adapter.ranges) bus_.detach(range.base);
  halt(id);
}

void NdisHost::interrupt(std::uint32_t vector) {
  // Always deferred through the loop, so it may be raised from within a handler. Each running
  // adapter with an interrupt on this vector gets its ISR in turn.
  loop_.post([this, vector] {
    for (auto& adapter : adapters_) {
      if (adapter->interrupt && adapter->vector == vector && running(adapter->id)) deliver_interrupt(*adapter);
    }
  });
}

void NdisHost::deliver_interrupt(Adapter& adapter) {
  // The deferred handler and EnableInterrupt run only when the ISR asked for the deferred call.
  // recognized is not consulted. Each handler gets its own enter, and running is checked again
  // between calls.
  bool recognized = false;
  bool queue_deferred = false;
  if (!registered_->ISRHandler) return;
  enter([&] { registered_->ISRHandler(&recognized, &queue_deferred, adapter.context); });
  if (!queue_deferred || !running(adapter.id)) return;
  if (registered_->HandleInterruptHandler) enter([&] { registered_->HandleInterruptHandler(adapter.context); });
  if (running(adapter.id) && registered_->EnableInterruptHandler) {
    enter([&] { registered_->EnableInterruptHandler(adapter.context); });
  }
}

void NdisHost::disable_interrupt(AdapterId id) {
  Adapter& adapter = at(id);
  if (!running(id) || !registered_->DisableInterruptHandler) return;
  enter([&] { registered_->DisableInterruptHandler(adapter.context); });
}

void NdisHost::fire_timer(NdisMiniportTimer* timer) {
  // A one-shot's id is cleared once the loop no longer holds it; a periodic one stays queued.
  // Timers of a halted adapter are dropped. While a handler runs, the firing is posted again.
  auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  DriverTimer& state = it->second;
  if (!loop_.pending(state.queued)) state.queued = 0;  // a one-shot timer is spent once it runs
  if (state.adapter->halted) return;
  if (depth_ > 0) {
    loop_.post([this, timer] { fire_timer(timer); });
    return;
  }
  // Copied before the call, so changes the handler makes to timers_ cannot affect what is called.
  // The three system arguments are null, and the context is the one given at initialise.
  const auto function = state.function;
  void* context = state.context;
  enter([&] { function(nullptr, context, nullptr, nullptr); });
}

// Each resource still held becomes a left_behind entry and is dropped. Timers count only when the
// cancel found them queued, but every timer of the adapter is erased. For example, one range at
// 768 and a queued timer leave "port range 0x300", then "timer".
void NdisHost::release(Adapter& adapter) {
  auto& left = adapter.reports.left_behind;
  for (const auto& range : adapter.ranges) left.push_back("port range " + hex(range.base));
  adapter.ranges.clear();
  if (adapter.interrupt) left.push_back("interrupt");
  adapter.interrupt = nullptr;
  if (adapter.shutdown_handler) left.push_back("shutdown handler");
  adapter.shutdown_handler = nullptr;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.adapter != &adapter) {
      ++it;
      continue;
    }
    if (it->second.queued && loop_.cancel(it->second.queued)) left.push_back("timer");
    it = timers_.erase(it);
  }
  for (auto it = open_configurations_.begin(); it != open_configurations_.end();) {
    if (it->second->adapter == &adapter) {
      left.push_back("open configuration");
      it = open_configurations_.erase(it);
    } else {
      ++it;
    }
  }
  adapter.context = nullptr;
}

// --- services

NdisHost::Adapter* NdisHost::adapter_by_handle(NDIS_HANDLE handle) {
  // A linear search by address; an unknown pointer gives null.
  for (auto& adapter : adapters_) {
    if (adapter.get() == handle) return adapter.get();
  }
  return nullptr;
}

NdisHost::Adapter* NdisHost::adapter_by_configuration_context(NDIS_HANDLE handle) {
  for (auto& adapter : adapters_) {
    if (&adapter->configuration_context == handle) return adapter.get();
  }
  return nullptr;
}

NdisHost::OpenConfiguration* NdisHost::open_configuration(NDIS_HANDLE handle) {
  auto it = open_configurations_.find(handle);
  return it == open_configurations_.end() ? nullptr : it->second.get();
}

void NdisHost::service_initialize_wrapper(NDIS_HANDLE* wrapper) {
  // The handle is wrapper_token_'s address. wrapper_open_ gates registration until the wrapper is
  // terminated.
  wrapper_open_ = true;
  *wrapper = &wrapper_token_;
}

NDIS_STATUS NdisHost::service_register_miniport(NDIS_HANDLE wrapper, const NdisMiniportCharacteristics& ch) {
  // Checks run in order: wrapper handle, injected refusal, version 5.0 or 5.1, not above
  // version_limit_, then both Initialize and Halt handlers present. For example, 5.1 after
  // set_ndis_version(5, 0) is refused because (5,1) > (5,0). A second registration replaces the
  // first.
  if (!is_wrapper(wrapper) || !wrapper_open_) return NDIS_STATUS_FAILURE;
  if (refuse_registration_ != NDIS_STATUS_SUCCESS) return refuse_registration_;
  if (ch.MajorNdisVersion != 5 || ch.MinorNdisVersion > 1) return NDIS_STATUS_BAD_VERSION;
  if (std::pair{ch.MajorNdisVersion, ch.MinorNdisVersion} > version_limit_) return NDIS_STATUS_BAD_VERSION;
  if (!ch.InitializeHandler || !ch.HaltHandler) return NDIS_STATUS_FAILURE;
  registered_ = ch;
  return NDIS_STATUS_SUCCESS;
}

void NdisHost::service_terminate_wrapper(NDIS_HANDLE wrapper) {
  if (!is_wrapper(wrapper)) return;
  wrapper_open_ = false;
  registered_.reset();
}

// Wrapper entries go to the driver log and adapter entries to that adapter's reports. Any other
// handle throws logic_error.
void NdisHost::service_write_error_log(NDIS_HANDLE handle, NDIS_ERROR_CODE code, std::vector<std::uint32_t> values) {
  if (is_wrapper(handle)) {
    driver_error_log_.push_back({code, std::move(values)});
  } else if (Adapter* adapter = adapter_by_handle(handle)) {
    adapter->reports.error_log.push_back({code, std::move(values)});
  } else {
    throw std::logic_error("error-log entry written with an unknown handle");
  }
}

NDIS_STATUS NdisHost::service_open_configuration(NDIS_HANDLE* handle, NDIS_HANDLE context) {
  Adapter* adapter = adapter_by_configuration_context(context);
  if (!adapter) throw std::logic_error("configuration opened with an unknown context");
  if (adapter->config.fail_open_configuration) return NDIS_STATUS_FAILURE;
  // The map owns the configuration under its own address, which is also the handle given back.
  // fail_open_configuration makes this fail before anything is made.
  auto open = std::make_unique<OpenConfiguration>();
  open->adapter = adapter;
  *handle = open.get();
  open_configurations_.emplace(open.get(), std::move(open));
  return NDIS_STATUS_SUCCESS;
}

// Closing an unknown handle erases nothing.
void NdisHost::service_close_configuration(NDIS_HANDLE handle) { open_configurations_.erase(handle); }

NDIS_STATUS NdisHost::service_register_port_range(Adapter& adapter, std::uint64_t base, unsigned length) {
  for (const auto& other : adapters_) {
    for (const auto& range : other->ranges) {
      // A half-open overlap test against every adapter's ranges. For example, with 0x300 length
      // 0x20 held, 0x310 length 8 conflicts because 0x310 < 0x320 and 0x300 < 0x318, while 0x320
      // length 8 is granted because 0x320 < 0x320 fails.
      if (base < range.base + range.length && range.base < base + length) return NDIS_STATUS_RESOURCE_CONFLICT;
    }
  }
  adapter.ranges.push_back({base, length});
  return NDIS_STATUS_SUCCESS;
}

void NdisHost::service_deregister_port_range(Adapter& adapter, std::uint64_t base) {
  // Removes every range of this adapter starting at base, whatever its length.
  std::erase_if(adapter.ranges, [base](const auto& range) { return range.base == base; });
}

NDIS_STATUS NdisHost::service_register_interrupt(Adapter& adapter, NdisMiniportInterrupt* interrupt, unsigned vector) {
  // One interrupt per adapter; a second registration answers RESOURCE_CONFLICT.
  if (adapter.config.fail_interrupt_registration || adapter.interrupt) return NDIS_STATUS_RESOURCE_CONFLICT;
  adapter.interrupt = interrupt;
  adapter.vector = vector;
  return NDIS_STATUS_SUCCESS;
}

void NdisHost::service_deregister_interrupt(NdisMiniportInterrupt* interrupt) {
  for (auto& adapter : adapters_) {
    if (adapter->interrupt == interrupt) adapter->interrupt = nullptr;
  }
}

void NdisHost::service_initialize_timer(NdisMiniportTimer* timer, Adapter& adapter, MiniportTimerFunction function,
                                        void* context) {
  // Re-initialising cancels any queued id first. The timer is then tied to this adapter, and this
  // host is recorded as its owner for cross-thread sets.
  auto& state = timers_[timer];
  if (state.queued) loop_.cancel(state.queued);
  state = DriverTimer{&adapter, function, context, 0};
  std::lock_guard lock(timer_owners_mutex);
  timer_owners()[timer] = this;
}

// Setting again replaces the earlier queue entry; a periodic timer repeats every delay. An
// uninitialised timer throws.
void NdisHost::service_set_timer(NdisMiniportTimer* timer, unsigned milliseconds, bool periodic) {
  auto it = timers_.find(timer);
  if (it == timers_.end()) throw std::logic_error("timer set before it was initialised");
  DriverTimer& state = it->second;
  if (state.queued) loop_.cancel(state.queued);
  const Duration delay = std::chrono::milliseconds(milliseconds);
  auto fire = [this, timer] { fire_timer(timer); };
  state.queued = periodic ? loop_.add_periodic(delay, fire) : loop_.add_timer(delay, fire);
}

bool NdisHost::service_cancel_timer(NdisMiniportTimer* timer) {
  auto it = timers_.find(timer);
  // Returns whether the loop still had the timer queued, and clears the id either way.
  if (it == timers_.end() || !it->second.queued) return false;
  const bool was_queued = loop_.cancel(it->second.queued);
  it->second.queued = 0;
  return was_queued;
}

void NdisHost::service_request_complete(Adapter& adapter, NDIS_STATUS status) {
  // The counts are those the miniport left in the adapter's request fields. The observer runs
  // after the slot is freed.
  const AdapterReports::RequestCompletion completion{status, adapter.request_done, adapter.request_needed};
  adapter.reports.request_completions.push_back(completion);
  end_request(adapter);
  if (request_observer_) request_observer_(adapter.id, completion);
}

void NdisHost::service_indicate_status(Adapter& adapter, NDIS_STATUS status) {
  adapter.reports.status_indications.push_back(status);
  if (status_observer_) status_observer_(adapter.id, status);
}

void NdisHost::service_indicate_receive(Adapter& adapter, NDIS_HANDLE receive_context, ReceiveIndication indication) {
  adapter.reports.receive_indications.push_back(indication);
  // Without an observer the indication is only recorded. The receive context and indicating flag
  // are set only around the observer, so transfer_data works only from inside it.
  if (!receive_observer_) return;
  adapter.receive_context = receive_context;
  adapter.indicating = true;
  receive_observer_(adapter.id, indication);
  adapter.indicating = false;
  adapter.receive_context = nullptr;
}

NDIS_STATUS NdisHost::transfer_data(AdapterId id, NdisPacket& packet, unsigned offset, unsigned bytes,
                                    unsigned* bytes_transferred) {
  Adapter& adapter = at(id);
  // Called from within the observer, and so within the driver's own indication call.
  if (!adapter.indicating) throw std::logic_error("TransferData outside a receive indication");
  if (!registered_->TransferDataHandler) return NDIS_STATUS_NOT_SUPPORTED;
  return registered_->TransferDataHandler(&packet, bytes_transferred, adapter.context, adapter.receive_context, offset,
                                          bytes);
}

// ---- sends

NDIS_STATUS NdisHost::send(AdapterId id, NdisPacket& packet) {
  // While packets wait, a new one queues behind them and gets PENDING without reaching the
  // miniport.
  Adapter& adapter = at(id);
  if (!running(id) || !registered_->SendHandler) return NDIS_STATUS_FAILURE;
  {
    std::lock_guard lock(adapter.send_mutex);
    if (!adapter.waiting_sends.empty()) {
      // Order is kept: nothing overtakes a packet that waits for resources.
      adapter.waiting_sends.push_back(&packet);
      return NDIS_STATUS_PENDING;
    }
  }
  // Send runs even inside another handler: a protocol may send from within
  // a receive indication, and the miniport is built for that.
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  auto call = [&] { status = registered_->SendHandler(adapter.context, &packet, 0); };
  // Off the host's thread the handler runs directly, as for requests.
  if (own_thread()) enter(call);
  else call();
  // A RESOURCES packet joins the back of the queue, and the status is still returned as is.
  if (status == NDIS_STATUS_RESOURCES) {
    std::lock_guard lock(adapter.send_mutex);
    adapter.waiting_sends.push_back(&packet);
  }
  return status;
}

void NdisHost::send_packets(AdapterId id, NdisPacket** packets, unsigned count) {
  Adapter& adapter = at(id);
  // Unlike send, a stopped adapter or missing handler throws instead of returning a status.
  if (!running(id) || !registered_->SendPacketsHandler) throw std::logic_error("no SendPackets handler to call");
  // Every status is set to SUCCESS before the call.
  for (unsigned i = 0; i < count; ++i) packets[i]->status = NDIS_STATUS_SUCCESS;
  auto call = [&] { registered_->SendPacketsHandler(adapter.context, packets, count); };
  if (own_thread()) enter(call);
  else call();
}

std::size_t NdisHost::sends_waiting(AdapterId id) const {
  Adapter& adapter = at(id);
  std::lock_guard lock(adapter.send_mutex);
  return adapter.waiting_sends.size();
}

void NdisHost::service_send_complete(Adapter& adapter, NdisPacket* packet, NDIS_STATUS status) {
  // A completion may free resources, so a resend is posted after the observer.
  if (send_observer_) send_observer_(adapter.id, packet, status);
  post_resend(adapter);
}

void NdisHost::service_send_resources_available(Adapter& adapter) { post_resend(adapter); }

void NdisHost::post_resend(Adapter& adapter) {
  {
    std::lock_guard lock(adapter.send_mutex);
    // resend_posted keeps at most one resend queued per adapter. Nothing is posted when no packet
    // waits.
    if (adapter.waiting_sends.empty() || adapter.resend_posted) return;
    adapter.resend_posted = true;
  }
  const AdapterId id = adapter.id;
  loop_.post([this, id] { resend(id); });
}

void NdisHost::resend(AdapterId id) {
  Adapter& adapter = at(id);
  {
    std::lock_guard lock(adapter.send_mutex);
    // Cleared first, so completions during this resend can post another.
    adapter.resend_posted = false;
  }
  if (!running(id)) {
    abort_waiting_sends(adapter);
    return;
  }
  // Packets leave from the front one at a time, and the lock is released around SendHandler
  // because a completion inside it reaches post_resend, which takes send_mutex. A RESOURCES packet
  // goes back to the front, and the loop stops until the next completion or resources-available.
  for (;;) {
    NdisPacket* packet = nullptr;
    {
      std::lock_guard lock(adapter.send_mutex);
      if (adapter.waiting_sends.empty()) return;
      packet = adapter.waiting_sends.front();
      adapter.waiting_sends.pop_front();
    }
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    enter([&] { status = registered_->SendHandler(adapter.context, packet, 0); });
    if (status == NDIS_STATUS_RESOURCES) {
      std::lock_guard lock(adapter.send_mutex);
      adapter.waiting_sends.push_front(packet);
      return;
    }
    // A packet the miniport finished at once is complete for its protocol.
    if (status != NDIS_STATUS_PENDING && send_observer_) send_observer_(id, packet, status);
  }
}

// The queue is swapped out under the lock, and the observer runs without it, so the observer may
// call send.
void NdisHost::abort_waiting_sends(Adapter& adapter) {
  std::deque<NdisPacket*> aborted;
  {
    std::lock_guard lock(adapter.send_mutex);
    aborted.swap(adapter.waiting_sends);
  }
  for (NdisPacket* packet : aborted) {
    if (send_observer_) send_observer_(adapter.id, packet, NDIS_STATUS_REQUEST_ABORTED);
  }
}

}  // namespace platform
