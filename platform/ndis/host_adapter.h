#pragma once
// The host's own records behind the handles it gives a driver. Private to
// platform/ndis.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ndis/ndis_host.h"

namespace platform {

struct NdisHost::Adapter {
  struct Range {
    std::uint64_t base;
    unsigned length;
  };

  AdapterId id = 0;
  AdapterConfig config;
  char configuration_context = 0;  // its address is the wrapper configuration context
  NdisMiniportBlock block;
  void* context = nullptr;  // the miniport's adapter context
  unsigned check_for_hang_seconds = 0;
  std::uint32_t attributes = 0;
  NDIS_INTERFACE_TYPE interface_type = 0;
  unsigned selected_medium = 0;
  bool initialized = false;
  bool halted = false;
  std::vector<Range> ranges;
  NdisMiniportInterrupt* interrupt = nullptr;
  std::uint32_t vector = 0;
  AdapterShutdownHandler shutdown_handler = nullptr;
  void* shutdown_context = nullptr;
  AdapterReports reports;
  // While a receive indication runs: the context the miniport gave with it.
  NDIS_HANDLE receive_context = nullptr;
  bool indicating = false;
  // Sends refused for resources, to be handed to the miniport again; the
  // stack may send from any thread.
  std::mutex send_mutex;
  std::deque<NdisPacket*> waiting_sends;
  bool resend_posted = false;
  // Where the miniport writes a request's byte counts: they must outlive a
  // request it pends.
  unsigned request_done = 0;
  unsigned request_needed = 0;
  // One request at a time: set from the handler's call until its end.
  std::mutex request_mutex;
  std::condition_variable request_idle;
  bool request_outstanding = false;
};

// Values read through one open configuration live as long as it does.
struct NdisHost::OpenConfiguration {
  Adapter* adapter = nullptr;
  std::vector<std::unique_ptr<NdisConfigurationParameter>> parameters;
  std::vector<std::unique_ptr<std::u16string>> texts;
  std::vector<std::uint8_t> network_address;
};

}  // namespace platform
