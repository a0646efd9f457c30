#pragma once
// The miniport glue both drivers' entries share, whatever the bus: the
// wrapper and the registration of the handler table, a new adapter's medium
// and context, the start of its keying, and the last steps of its halt.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

#include "drivers/core/adapter/driver_globals.h"
#include "platform/ndis/ndis.h"

namespace core {

// DriverEntry's start: the wrapper opened and kept, the adapter list empty.
void open_wrapper(DriverGlobals& globals, void* driver_object, void* registry_path);

// Registers the handler table and records the version it was taken as. With
// `fall_back_to_50`, a system that refuses the version (NDIS_STATUS_BAD_VERSION)
// is given the same table as NDIS 5.0. Any other refusal is logged, the
// wrapper closed, and NDIS_STATUS_FAILURE returned.
NDIS_STATUS register_miniport(DriverGlobals& globals, NdisMiniportCharacteristics& characteristics,
                              bool fall_back_to_50);

// Initialize's start: 802.3 picked from the offered media, then the context
// (of the driver's own type) and its work pool allocated, with the handles
// kept in it. The allocation failure writes the out-of-resources entry with
// `log_values`.
template <typename Context>
NDIS_STATUS new_adapter(const NDIS_MEDIUM* media, unsigned media_count, unsigned* selected,
                        NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE wrapper_configuration_context,
                        std::initializer_list<std::uint32_t> log_values, std::unique_ptr<Context>& adapter) {
  if (!select_802_3_medium(media, media_count, selected)) return NDIS_STATUS_UNSUPPORTED_MEDIA;
  try {
    adapter = std::make_unique<Context>();
    adapter->work_pool = std::make_unique<Rc4ScheduleCache>();
  } catch (const std::bad_alloc&) {
    adapter.reset();
    NdisWriteErrorLogEntry(miniport_adapter_handle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, log_values);
    return NDIS_STATUS_RESOURCES;
  }
  adapter->ndis_handle = miniport_adapter_handle;
  adapter->configuration_handle = wrapper_configuration_context;
  return NDIS_STATUS_SUCCESS;
}

// The key-schedule cache emptied and the IV counter taken, as every start does.
void start_keying(AdapterContext& adapter);

// The one-second timer stopped; a tick that already left the queue may still
// be running, so a cancel that found nothing queued waits a millisecond.
void cancel_tick(AdapterContext& adapter);

// The last of every halt: shutdown handler and request module given back,
// key material cleared so that it does not outlive the adapter in freed memory.
void forget_adapter(DriverGlobals& globals, AdapterContext& adapter);

}  // namespace core
