#pragma once
// The host that plays the operating system for one miniport driver: it runs
// the driver's entry, initialises adapters from their configuration, calls
// the handlers one at a time, delivers interrupts (ISR, then the deferred
// handler, then EnableInterrupt), runs the driver's timers on the loop and
// offers halt, reset, surprise removal and shutdown. What the driver reports
// (error-log entries, status indications, completions) is kept per adapter
// for whoever drives the host.
//
// One host is current per thread while it exists; the miniport services of
// platform/ndis/ndis.h act on it. Sends (send, send_packets) and information
// requests may also come from other threads, as the stack calls a
// deserialized miniport: the handler then runs on the calling thread, and the
// miniport must keep its NDIS completions and indications for the host's own
// thread (its timers). Requests reach the miniport one at a time, as NDIS
// hands them: a request waits until the one before it completed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/loop/loop.h"
#include "platform/ndis/keyword_store.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/request_module.h"
#include "platform/ring/ring_log.h"

namespace platform {

struct AdapterConfig {
  KeywordStore keywords;
  // nullopt: the system assigned no resources and the query fails.
  std::optional<std::vector<NdisResource>> resources;
  std::vector<NDIS_MEDIUM> media{NdisMedium802_3};
  std::string name = "\\DEVICE\\0001";
  // Faults of the system itself, for the driver's failure paths.
  bool fail_open_configuration = false;
  bool fail_interrupt_registration = false;
  // A USB adapter: the device on its bus (NdisMGetDeviceProperty).
  UsbBus* usb_device = nullptr;
};

struct ErrorLogEntry {
  NDIS_ERROR_CODE code = 0;
  std::vector<std::uint32_t> values;
  bool operator==(const ErrorLogEntry&) const = default;
};

// One received frame as the driver indicated it.
struct ReceiveIndication {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> lookahead;
  unsigned packet_size = 0;
};

// What an adapter told the system, in order: the latest entries of each kind
// (see set_report_capacity) with exact totals, so a host that runs for days
// stays the same size.
struct AdapterReports {
  RingLog<ErrorLogEntry> error_log;
  RingLog<NDIS_STATUS> status_indications;
  unsigned status_completes = 0;
  RingLog<NDIS_STATUS> reset_completions;
  RingLog<std::pair<const NdisPacket*, NDIS_STATUS>> send_completions;
  RingLog<ReceiveIndication> receive_indications;
  unsigned receive_completes = 0;
  unsigned send_resources_available = 0;
  // What the driver still held when it was halted or failed to initialise
  // ("port range 0x300", "interrupt", "shutdown handler", "timer"): all of
  // it should have been given back.
  std::vector<std::string> left_behind;
  // Which of NDIS's own two notification entries ran (0 or 1), in order.
  RingLog<int> notifications;
  // Queries and sets the miniport pended, as it completed them.
  struct RequestCompletion {
    NDIS_STATUS status = 0;
    unsigned done = 0;
    unsigned needed = 0;
  };
  RingLog<RequestCompletion> request_completions;
};

class NdisHost {
 public:
  using DriverEntryFunction = NDIS_STATUS (*)(void* driver_object, void* registry_path);
  using AdapterId = std::size_t;

  NdisHost(Loop& loop, IoBus& bus);
  ~NdisHost();
  NdisHost(const NdisHost&) = delete;
  NdisHost& operator=(const NdisHost&) = delete;

  static NdisHost& current();

  Loop& loop() { return loop_; }
  IoBus& bus() { return bus_; }

  // --- driver
  NDIS_STATUS load_driver(DriverEntryFunction entry);
  bool miniport_registered() const { return registered_.has_value(); }
  const NdisMiniportCharacteristics* characteristics() const { return registered_ ? &*registered_ : nullptr; }
  bool wrapper_open() const { return wrapper_open_; }
  // Entries written with the wrapper handle, before any adapter exists.
  const RingLog<ErrorLogEntry>& driver_error_log() const { return driver_error_log_; }
  void refuse_miniport_registration(NDIS_STATUS status) { refuse_registration_ = status; }
  // The highest NDIS version this system knows (5.1 unless told otherwise);
  // a registration asking for more is refused with NDIS_STATUS_BAD_VERSION.
  void set_ndis_version(std::uint8_t major, std::uint8_t minor) { version_limit_ = {major, minor}; }
  // Offered to the driver through VxdLoadDevice under `name`; nullptr offers none.
  void offer_request_module(std::string name, RequestModule* module) {
    request_module_name_ = std::move(name);
    request_module_ = module;
  }
  RequestModule* request_module(std::string_view name) const;

  // --- adapters
  struct Initialized {
    AdapterId id;
    NDIS_STATUS status;
  };
  // The adapter keeps its id even when initialise fails, so its error log
  // stays readable.
  Initialized initialize_adapter(AdapterConfig config);
  bool running(AdapterId id) const;
  void* adapter_context(AdapterId id) const;
  NDIS_HANDLE adapter_handle(AdapterId id) const;
  // The wrapper configuration context initialise was given.
  NDIS_HANDLE configuration_context(AdapterId id) const;
  const AdapterReports& reports(AdapterId id) const;
  // How many of the latest entries each of the adapter's report logs keeps.
  void set_report_capacity(AdapterId id, std::size_t entries);
  NdisMiniportBlock& miniport_block(AdapterId id);
  // NDIS's own notification entries, as every adapter's record starts with them.
  static NdisNotifyEntry own_notify_entry(int which);
  unsigned selected_medium(AdapterId id) const;
  std::uint32_t attributes(AdapterId id) const;
  // Driver timers of this adapter that are queued on the loop.
  std::size_t queued_timers(AdapterId id) const;
  bool interrupt_registered(AdapterId id) const;
  bool shutdown_handler_registered(AdapterId id) const;
  // Called after every status indication the adapter makes.
  void on_status(std::function<void(AdapterId, NDIS_STATUS)> observer) { status_observer_ = std::move(observer); }
  // Called inside every receive indication, as a protocol's receive handler
  // is; it may fetch the frame with transfer_data.
  void on_receive(std::function<void(AdapterId, const ReceiveIndication&)> observer) {
    receive_observer_ = std::move(observer);
  }
  // The miniport's TransferData for the frame being indicated, into the
  // writable buffers of `packet`. Only valid inside an indication.
  NDIS_STATUS transfer_data(AdapterId id, NdisPacket& packet, unsigned offset, unsigned bytes,
                            unsigned* bytes_transferred);

  // --- the stack's sends
  // Hands `packet` to the miniport's Send and returns what Send returned. A
  // packet refused for resources is kept and handed again, in order, after
  // the adapter's next send completion or resources-available, as the
  // system does for a serialized miniport; while such packets wait, new
  // ones queue behind them (and PENDING is returned for those).
  NDIS_STATUS send(AdapterId id, NdisPacket& packet);
  std::size_t sends_waiting(AdapterId id) const;
  // Hands `packets` to the miniport's SendPackets (NDIS 5.1); the miniport
  // completes every one of them with NdisMSendComplete.
  void send_packets(AdapterId id, NdisPacket** packets, unsigned count);
  // Called for every packet the miniport completes, and for waiting packets
  // the system gives up on when the adapter goes (NDIS_STATUS_REQUEST_ABORTED).
  void on_send_complete(std::function<void(AdapterId, NdisPacket*, NDIS_STATUS)> observer) {
    send_observer_ = std::move(observer);
  }

  // --- what the system does to an adapter
  // A reset that the driver pends reports its end in reports().reset_completions.
  NDIS_STATUS reset(AdapterId id, bool* addressing_reset = nullptr);
  void halt(AdapterId id);
  void shutdown(AdapterId id);
  // The card leaves its slot: its register windows float, then the
  // miniport is halted.
  void surprise_remove(AdapterId id);
  // A device raised interrupt `vector`; the ISR runs from the loop.
  void interrupt(std::uint32_t vector);
  void disable_interrupt(AdapterId id);

  // --- information requests, as the network stack or a utility sends them
  struct RequestResult {
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    unsigned done = 0;  // bytes written by a query, read by a set
    unsigned needed = 0;
  };
  // A request the miniport pends (NDIS_STATUS_PENDING) ends later in
  // reports().request_completions; the caller's buffer must live until then.
  // Any identifier with any buffer: buffer and length are passed as given,
  // so a caller may hand a null buffer with a length. An adapter that is not
  // running answers NDIS_STATUS_ADAPTER_NOT_READY without reaching the driver.
  RequestResult query_information(AdapterId id, NDIS_OID oid, void* buffer, unsigned length);
  RequestResult set_information(AdapterId id, NDIS_OID oid, void* buffer, unsigned length);
  // On the host's thread: runs the loop until the pended request completes
  // (at most `timeout`) and gives its end; nullopt when it did not end.
  std::optional<RequestResult> wait_request(AdapterId id, Duration timeout);
  // Called for every pended request the miniport completes, from inside its
  // completion call: it may not hand the miniport another request there.
  void on_request_complete(std::function<void(AdapterId, const AdapterReports::RequestCompletion&)> observer) {
    request_observer_ = std::move(observer);
  }
  // Fault injection: queries and sets of `oid` end with `status` as though
  // the miniport had refused them, without reaching it.
  void refuse_requests(NDIS_OID oid, NDIS_STATUS status) { refused_requests_[oid] = status; }

  // A timer set from another thread (zero delay only), for the loop's thread.
  static void set_timer_from_any_thread(NdisMiniportTimer* timer);

  // --- services (platform/ndis/ndis.cpp)
  struct Adapter;
  struct OpenConfiguration;
  Adapter* adapter_by_handle(NDIS_HANDLE handle);
  Adapter* adapter_by_configuration_context(NDIS_HANDLE handle);
  OpenConfiguration* open_configuration(NDIS_HANDLE handle);
  bool is_wrapper(NDIS_HANDLE handle) const { return handle == &wrapper_token_; }

  void service_initialize_wrapper(NDIS_HANDLE* wrapper);
  NDIS_STATUS service_register_miniport(NDIS_HANDLE wrapper, const NdisMiniportCharacteristics& characteristics);
  void service_terminate_wrapper(NDIS_HANDLE wrapper);
  void service_write_error_log(NDIS_HANDLE handle, NDIS_ERROR_CODE code, std::vector<std::uint32_t> values);
  NDIS_STATUS service_open_configuration(NDIS_HANDLE* handle, NDIS_HANDLE context);
  void service_close_configuration(NDIS_HANDLE handle);
  NDIS_STATUS service_register_port_range(Adapter& adapter, std::uint64_t base, unsigned length);
  void service_deregister_port_range(Adapter& adapter, std::uint64_t base);
  NDIS_STATUS service_register_interrupt(Adapter& adapter, NdisMiniportInterrupt* interrupt, unsigned vector);
  void service_deregister_interrupt(NdisMiniportInterrupt* interrupt);
  void service_initialize_timer(NdisMiniportTimer* timer, Adapter& adapter, MiniportTimerFunction function,
                                void* context);
  void service_set_timer(NdisMiniportTimer* timer, unsigned milliseconds, bool periodic);
  bool service_cancel_timer(NdisMiniportTimer* timer);
  void service_indicate_status(Adapter& adapter, NDIS_STATUS status);
  void service_send_complete(Adapter& adapter, NdisPacket* packet, NDIS_STATUS status);
  void service_request_complete(Adapter& adapter, NDIS_STATUS status);
  void service_send_resources_available(Adapter& adapter);
  void service_indicate_receive(Adapter& adapter, NDIS_HANDLE receive_context, ReceiveIndication indication);

 private:
  struct DriverTimer {
    Adapter* adapter = nullptr;
    MiniportTimerFunction function = nullptr;
    void* context = nullptr;
    TimerId queued = 0;
  };

  Adapter& at(AdapterId id) const;
  // Runs a handler call; calls made meanwhile by the system side wait in
  // the loop's queue, since the miniport is serialized.
  void enter(const std::function<void()>& call);
  void fire_timer(NdisMiniportTimer* timer);
  void deliver_interrupt(Adapter& adapter);
  void release(Adapter& adapter);
  void post_resend(Adapter& adapter);
  void resend(AdapterId id);
  void abort_waiting_sends(Adapter& adapter);
  void take_foreign_timers();
  RequestResult request(AdapterId id, bool set, NDIS_OID oid, void* buffer, unsigned length);
  void end_request(Adapter& adapter);
  bool own_thread() const;

  Loop& loop_;
  IoBus& bus_;
  // The thread the host was made on, whose loop runs its driver.
  std::thread::id thread_;
  bool wrapper_open_ = false;
  char wrapper_token_ = 0;  // its address is the wrapper handle
  std::optional<NdisMiniportCharacteristics> registered_;
  NDIS_STATUS refuse_registration_ = NDIS_STATUS_SUCCESS;
  RingLog<ErrorLogEntry> driver_error_log_;
  std::string request_module_name_;
  RequestModule* request_module_ = nullptr;
  std::vector<std::unique_ptr<Adapter>> adapters_;
  std::map<NDIS_HANDLE, std::unique_ptr<OpenConfiguration>> open_configurations_;
  std::map<NdisMiniportTimer*, DriverTimer> timers_;
  std::function<void(AdapterId, NDIS_STATUS)> status_observer_;
  std::function<void(AdapterId, const ReceiveIndication&)> receive_observer_;
  std::function<void(AdapterId, NdisPacket*, NDIS_STATUS)> send_observer_;
  std::function<void(AdapterId, const AdapterReports::RequestCompletion&)> request_observer_;
  std::map<NDIS_OID, NDIS_STATUS> refused_requests_;
  int depth_ = 0;
  std::pair<std::uint8_t, std::uint8_t> version_limit_{5, 1};
  // Zero-delay timers set from other threads, and the descriptor that wakes
  // the loop for them.
  std::mutex foreign_mutex_;
  std::vector<NdisMiniportTimer*> foreign_timers_;
  int wake_fd_ = -1;
  WatchId wake_watch_ = 0;
};

}  // namespace platform
