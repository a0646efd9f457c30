// An adapter's life: initialise (resources, keywords, start), halt, the
// shutdown handler and reset.
#include <memory>
#include <vector>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/adapter/miniport_glue.h"
#include "drivers/core/requests/request_channel.h"
#include "drivers/core/transmit/transmit_path.h"
#include "drivers/pccard/koralnds.h"
#include "drivers/pccard/event_work.h"
#include "drivers/pccard/register_layer.h"

namespace pccard {

namespace {

using core::AdapterContext;

constexpr std::size_t kResourceRoom = 16;
// What this driver wants of an error-log reader: where the entry was written.
constexpr std::uint32_t kInitialiseModule = 6;
constexpr std::uint32_t kStartModule = 4;
constexpr std::uint16_t kFloating = 0xFFFF;

AdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<AdapterContext*>(context); }

bool card_answers(RegisterLayer& mac) {
  return (mac.event_status() & mac.interrupt_enable()) != kFloating;
}

// Frees everything an adapter holds, however far initialise got. Nothing is
// said to a card that is gone, and a card that stopped answering is now
// known to be gone.
void halt_adapter(std::unique_ptr<AdapterContext> owned) {
  AdapterContext& a = *owned;
  a.quiesced = 1;
  // Packets still queued would be lost with the context: they fail here.
  core::complete_queued_sends(a, NDIS_STATUS_FAILURE);
  if (a.controller && !a.device_gone()) {
    if (card_answers(registers(a))) a.controller->disable_adapter();
    else a.controller->set_device_gone(true);
  }
  core::cancel_tick(a);
  if (a.interrupt_registered) NdisMDeregisterInterrupt(&a.interrupt);
  a.interrupt_registered = 0;
  if (a.registers_mapped) {
    if (a.bus_type == core::bus::kPci) NdisMUnmapIoSpace(a.ndis_handle, a.register_base, a.io_length);
    else NdisMDeregisterIoPortRange(a.ndis_handle, a.io_base, a.io_length, a.register_base);
    a.registers_mapped = 0;
  }
  core::forget_adapter(driver_globals(), a);
}

NDIS_STATUS resource_list_fault(AdapterContext& a) {
  NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_RECEIVE_SPACE_SMALL, {a.io_length, kInitialiseModule, 0x1800});
  return NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION;
}

// The register range and interrupt, from the system's resource list or,
// when it gives none, from the port keywords.
NDIS_STATUS take_resources(AdapterContext& a, NDIS_HANDLE configuration_context) {
  const bool pci = a.bus_type == core::bus::kPci;
  std::vector<NdisResource> resources(kResourceRoom);
  unsigned count = kResourceRoom;
  NDIS_STATUS status = NdisMQueryAdapterResources(configuration_context, resources.data(), &count);
  if (status == NDIS_STATUS_RESOURCES) {
    resources.resize(count);
    status = NdisMQueryAdapterResources(configuration_context, resources.data(), &count);
  }
  if (status == NDIS_STATUS_SUCCESS) {
    resources.resize(count);
    // An empty list names no registers at all.
    if (resources.empty()) return resource_list_fault(a);
    for (const NdisResource& d : resources) {
      switch (d.Type) {
        case CmResourceTypePort:
          if (!pci) {
            a.io_base = d.Start;
            a.io_length = d.Length;
          }
          break;
        case CmResourceTypeInterrupt:
          a.interrupt_vector = d.Vector;
          a.interrupt_level = d.Level;
          a.interrupt_mode = (d.Flags & CM_RESOURCE_INTERRUPT_LATCHED) ? NdisInterruptLatched
                                                                      : NdisInterruptLevelSensitive;
          break;
        case CmResourceTypeMemory:
          if (pci) {
            if (d.Start == 0 || d.Length < core::reg::kPciSpan) {
              NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_INVALID_VALUE_FROM_ADAPTER,
                                     {d.Length, kInitialiseModule, 0x80});
              return NDIS_STATUS_RESOURCE_CONFLICT;
            }
            a.io_base = d.Start;
            a.io_length = core::reg::kPciSpan;
          }
          break;
      }
      // The register range must come first and be the controller's 64 ports.
      if (a.io_length != core::reg::kPortSpan) return resource_list_fault(a);
    }
    return NDIS_STATUS_SUCCESS;
  }

  if (a.io_length != 0) return NDIS_STATUS_SUCCESS;
  if (a.bus_type != core::bus::kIsa && a.bus_type != core::bus::kPci && a.bus_type != core::bus::kPcCard) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION, {kInitialiseModule, 0x1900});
    return NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION;
  }
  if (core::read_keywords(a, configuration_context, core::port_keywords()) != NDIS_STATUS_SUCCESS) {
    return NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION;
  }
  a.interrupt_vector = a.interrupt_level = a.keyword_interrupt_number;
  a.interrupt_mode = NdisInterruptLevelSensitive;
  a.io_base = a.keyword_io_base;
  a.io_length = pci ? core::reg::kPciSpan : core::reg::kPortSpan;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS start(AdapterContext& a) {
  const bool pci = a.bus_type == core::bus::kPci;
  NdisMSetAttributesEx(a.ndis_handle, &a, 0, NDIS_ATTRIBUTE_NO_HALT_ON_SUSPEND, a.bus_type);

  const NDIS_STATUS mapped = pci ? NdisMMapIoSpace(&a.register_base, a.ndis_handle, a.io_base, a.io_length)
                                 : NdisMRegisterIoPortRange(&a.register_base, a.ndis_handle, a.io_base, a.io_length);
  if (mapped != NDIS_STATUS_SUCCESS) return mapped;
  a.registers_mapped = 1;
  auto layer = std::make_unique<RegisterLayer>(NdisIoBusOf(a.ndis_handle), a.register_base,
                                               pci ? BusMode::Pci : BusMode::Ports);
  layer->set_stall([](std::uint32_t microseconds) { KeStallExecutionProcessor(microseconds); });
  layer->set_aux_port_patch(a.use_aux_port_patch != 0);
  a.controller = std::move(layer);

  // An ISA card owns its line; PC Card and PCI lines are shared.
  const bool shared = a.bus_type != core::bus::kIsa;
  const NDIS_STATUS connected =
      NdisMRegisterInterrupt(&a.interrupt, a.ndis_handle, a.interrupt_vector, a.interrupt_level, shared, shared,
                             static_cast<NDIS_INTERRUPT_MODE>(a.interrupt_mode));
  if (connected != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_INTERRUPT_CONNECT, {kStartModule, 0x10});
    return connected;
  }
  a.interrupt_registered = 1;
  NdisMRegisterAdapterShutdownHandler(a.ndis_handle, &a, Shutdown);
  a.shutdown_registered = 1;
  NdisMInitializeTimer(&a.timer, a.ndis_handle, core::one_second_timer, &a);
  a.timer_initialized = 1;
  core::start_keying(a);

  if (!core::hardware_bring_up(a) && a.radio_enabled()) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {kStartModule, 0x11});
    return NDIS_STATUS_ADAPTER_NOT_FOUND;
  }
  return NDIS_STATUS_SUCCESS;
}

}  // namespace

NDIS_STATUS Initialize(NDIS_STATUS*, unsigned* selected_medium_index, const NDIS_MEDIUM* medium_array,
                       unsigned medium_array_size, NDIS_HANDLE miniport_adapter_handle,
                       NDIS_HANDLE wrapper_configuration_context) {
  std::unique_ptr<AdapterContext> owned;
  NDIS_STATUS status = core::new_adapter(medium_array, medium_array_size, selected_medium_index, miniport_adapter_handle,
                                         wrapper_configuration_context, {6, 0x300}, owned);
  if (status != NDIS_STATUS_SUCCESS) return status;
  AdapterContext& a = *owned;

  status = core::read_keywords(a, wrapper_configuration_context, core::bus_keywords());
  if (status == NDIS_STATUS_SUCCESS) status = take_resources(a, wrapper_configuration_context);
  if (status == NDIS_STATUS_SUCCESS) status = core::read_keywords(a, wrapper_configuration_context, core::main_keywords());
  if (status == NDIS_STATUS_SUCCESS) {
    core::derive_settings(a, wrapper_configuration_context);
    a.current_lookahead = core::kLookahead;
    status = start(a);
  }
  if (status != NDIS_STATUS_SUCCESS) {
    halt_adapter(std::move(owned));
    return status;
  }

  core::link_adapter(driver_globals(), std::move(owned));
  if (a.running_win9x) core::register_with_request_module(driver_globals(), a, QueryInformation);
  return NDIS_STATUS_SUCCESS;
}

void Halt(NDIS_HANDLE context) {
  AdapterContext* adapter = &adapter_of(context);
  std::unique_ptr<AdapterContext> owned = core::unlink_adapter(driver_globals(), adapter);
  // Only a linked adapter is ever halted by the system; one that is not in
  // the list is not ours to free.
  if (owned) halt_adapter(std::move(owned));
}

void Shutdown(void* context) {
  AdapterContext& a = adapter_of(context);
  a.quiesced = 1;
  if (a.controller && !a.device_gone() && card_answers(registers(a))) a.controller->disable_adapter();
  if (a.controller) a.controller->set_device_gone(true);
}

NDIS_STATUS Reset(bool* addressing_reset, NDIS_HANDLE context) {
  return core::reset_adapter(adapter_of(context), addressing_reset);
}

}  // namespace pccard
