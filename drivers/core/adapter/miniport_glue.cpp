#include "drivers/core/adapter/miniport_glue.h"

#include "drivers/core/requests/request_channel.h"

namespace core {

void open_wrapper(DriverGlobals& globals, void* driver_object, void* registry_path) {
  NdisInitializeWrapper(&globals.wrapper, driver_object, registry_path, nullptr);
  globals.adapters.reset();
  globals.adapter_count = 0;
}

NDIS_STATUS register_miniport(DriverGlobals& globals, NdisMiniportCharacteristics& ch, bool fall_back_to_50) {
  NDIS_STATUS status = NdisMRegisterMiniport(globals.wrapper, &ch, sizeof ch);
  if (status == NDIS_STATUS_BAD_VERSION && fall_back_to_50 && ch.MinorNdisVersion != 0) {
    ch.MinorNdisVersion = 0;
    status = NdisMRegisterMiniport(globals.wrapper, &ch, sizeof ch);
  }
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(globals.wrapper, NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700});
    NdisTerminateWrapper(globals.wrapper, nullptr);
    return NDIS_STATUS_FAILURE;
  }
  globals.ndis_major = ch.MajorNdisVersion;
  globals.ndis_minor = ch.MinorNdisVersion;
  return NDIS_STATUS_SUCCESS;
}

void start_keying(AdapterContext& a) {
  *a.work_pool = Rc4ScheduleCache();
  a.iv_sequence = IvSequence(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&a) |
                                                        reinterpret_cast<std::uintptr_t>(a.configuration_handle)),
                             a.iv_repeat_factor);
}

void cancel_tick(AdapterContext& a) {
  if (!a.timer_running) return;
  bool cancelled = false;
  NdisMCancelTimer(&a.timer, &cancelled);
  if (!cancelled) NdisMSleep(1000);
  a.timer_running = 0;
}

void forget_adapter(DriverGlobals& globals, AdapterContext& a) {
  if (a.shutdown_registered) NdisMDeregisterAdapterShutdownHandler(a.ndis_handle);
  a.shutdown_registered = 0;
  deregister_from_request_module(globals, a);
  if (a.work_pool) *a.work_pool = Rc4ScheduleCache();
  a.wep_keys.clear();
}

}  // namespace core
