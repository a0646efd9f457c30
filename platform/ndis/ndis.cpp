#include "platform/ndis/ndis.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ndis/host_adapter.h"
#include "platform/ndis/ndis_host.h"
#include "platform/ndis/spin_lock.h"

using platform::NdisHost;

namespace {

NdisHost& host() { return NdisHost::current(); }

NdisHost::Adapter& adapter_of(NDIS_HANDLE handle) {
  NdisHost::Adapter* adapter = host().adapter_by_handle(handle);
  if (!adapter) throw std::logic_error("miniport service called with an unknown adapter handle");
  return *adapter;
}

NdisHost::OpenConfiguration& configuration_of(NDIS_HANDLE handle) {
  NdisHost::OpenConfiguration* open = host().open_configuration(handle);
  if (!open) throw std::logic_error("configuration read through a handle that is not open");
  return *open;
}

// Keyword names reach us as UTF-16; the store's names are 8-bit.
std::string narrow(const NdisString& text) {
  std::string out;
  for (std::size_t i = 0; i < text.Length / 2u; ++i) out.push_back(static_cast<char>(text.Buffer[i] & 0xFF));
  return out;
}

// Integer values are kept as text; NDIS reads them in the base asked for.
bool parse_integer(const std::string& text, int base, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (base == 10 && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (base == 16 && text.size() >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  if (i == text.size()) return false;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (std::isspace(static_cast<unsigned char>(c))) break;
    else return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (v > 0xFFFFFFFFull) return false;
  }
  for (; i < text.size(); ++i) {
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
  }
  value = static_cast<std::uint32_t>(negative ? (0 - v) : v);
  return true;
}

}  // namespace

void NdisInitializeWrapper(NDIS_HANDLE* wrapper_handle, void*, void*, void*) {
  host().service_initialize_wrapper(wrapper_handle);
}

NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE wrapper_handle, const NdisMiniportCharacteristics* characteristics,
                                  unsigned characteristics_length) {
  if (!characteristics || characteristics_length < sizeof(NdisMiniportCharacteristics)) return NDIS_STATUS_FAILURE;
  return host().service_register_miniport(wrapper_handle, *characteristics);
}

void NdisTerminateWrapper(NDIS_HANDLE wrapper_handle, void*) { host().service_terminate_wrapper(wrapper_handle); }

void NdisMSetAttributesEx(NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE miniport_adapter_context,
                          unsigned check_for_hang_seconds, std::uint32_t attribute_flags,
                          NDIS_INTERFACE_TYPE adapter_type) {
  auto& adapter = adapter_of(miniport_adapter_handle);
  adapter.context = miniport_adapter_context;
  adapter.check_for_hang_seconds = check_for_hang_seconds;
  adapter.attributes = attribute_flags;
  adapter.interface_type = adapter_type;
}

void NdisMGetDeviceProperty(NDIS_HANDLE miniport_adapter_handle, platform::UsbBus** physical_device_object) {
  *physical_device_object = adapter_of(miniport_adapter_handle).config.usb_device;
}

NdisMiniportBlock* NdisMiniportBlockOf(NDIS_HANDLE miniport_adapter_handle) {
  return &adapter_of(miniport_adapter_handle).block;
}

NDIS_STATUS NdisOpenConfiguration(NDIS_HANDLE* configuration_handle, NDIS_HANDLE wrapper_configuration_context) {
  return host().service_open_configuration(configuration_handle, wrapper_configuration_context);
}

NDIS_STATUS NdisReadConfiguration(NdisConfigurationParameter** parameter, NDIS_HANDLE configuration_handle,
                                  const NdisString& keyword, NDIS_PARAMETER_TYPE parameter_type) {
  auto& open = configuration_of(configuration_handle);
  *parameter = nullptr;
  const auto text = open.adapter->config.keywords.get(narrow(keyword));
  if (!text) return NDIS_STATUS_FAILURE;
  auto value = std::make_unique<NdisConfigurationParameter>();
  value->ParameterType = parameter_type;
  switch (parameter_type) {
    case NdisParameterInteger:
    case NdisParameterHexInteger:
      if (!parse_integer(*text, parameter_type == NdisParameterHexInteger ? 16 : 10, value->IntegerData)) {
        return NDIS_STATUS_FAILURE;
      }
      break;
    case NdisParameterString:
    case NdisParameterMultiString: {
      // Longer texts than a counted string can describe are cut, as the
      // registry's own counted strings would be.
      const std::size_t chars = std::min<std::size_t>(text->size(), 0x7FFE);
      auto wide = std::make_unique<std::u16string>();
      for (std::size_t i = 0; i < chars; ++i) wide->push_back(static_cast<unsigned char>((*text)[i]));
      value->StringData.Length = static_cast<std::uint16_t>(chars * 2);
      value->StringData.MaximumLength = static_cast<std::uint16_t>(chars * 2 + 2);
      value->StringData.Buffer = wide->c_str();
      open.texts.push_back(std::move(wide));
      break;
    }
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
  *parameter = value.get();
  open.parameters.push_back(std::move(value));
  return NDIS_STATUS_SUCCESS;
}

void NdisCloseConfiguration(NDIS_HANDLE configuration_handle) {
  host().service_close_configuration(configuration_handle);
}

NDIS_STATUS NdisReadNetworkAddress(const std::uint8_t** network_address, unsigned* length,
                                   NDIS_HANDLE configuration_handle) {
  auto& open = configuration_of(configuration_handle);
  *network_address = nullptr;
  *length = 0;
  const auto text = open.adapter->config.keywords.get("NetworkAddress");
  if (!text) return NDIS_STATUS_FAILURE;
  std::string digits;
  for (char c : *text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    else if (c != ':' && c != '-' && c != ' ') return NDIS_STATUS_FAILURE;
  }
  if (digits.empty() || digits.size() % 2 != 0) return NDIS_STATUS_FAILURE;
  open.network_address.clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    open.network_address.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  *network_address = open.network_address.data();
  *length = static_cast<unsigned>(open.network_address.size());
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMQueryAdapterResources(NDIS_HANDLE wrapper_configuration_context, NdisResource* resources,
                                       unsigned* count) {
  auto* adapter = host().adapter_by_configuration_context(wrapper_configuration_context);
  if (!adapter) throw std::logic_error("resources queried with an unknown context");
  const auto& assigned = adapter->config.resources;
  if (!assigned) return NDIS_STATUS_FAILURE;
  const unsigned room = *count;
  *count = static_cast<unsigned>(assigned->size());
  if (room < assigned->size()) return NDIS_STATUS_RESOURCES;
  std::copy(assigned->begin(), assigned->end(), resources);
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMRegisterIoPortRange(std::uint64_t* port_offset, NDIS_HANDLE miniport_adapter_handle,
                                     std::uint64_t initial_port, unsigned number_of_ports) {
  const NDIS_STATUS status =
      host().service_register_port_range(adapter_of(miniport_adapter_handle), initial_port, number_of_ports);
  // Ports map one to one onto the bus.
  *port_offset = status == NDIS_STATUS_SUCCESS ? initial_port : 0;
  return status;
}

void NdisMDeregisterIoPortRange(NDIS_HANDLE miniport_adapter_handle, std::uint64_t initial_port, unsigned,
                                std::uint64_t) {
  host().service_deregister_port_range(adapter_of(miniport_adapter_handle), initial_port);
}

NDIS_STATUS NdisMMapIoSpace(std::uint64_t* virtual_address, NDIS_HANDLE miniport_adapter_handle,
                            std::uint64_t physical_address, unsigned length) {
  return NdisMRegisterIoPortRange(virtual_address, miniport_adapter_handle, physical_address, length);
}

void NdisMUnmapIoSpace(NDIS_HANDLE miniport_adapter_handle, std::uint64_t virtual_address, unsigned) {
  host().service_deregister_port_range(adapter_of(miniport_adapter_handle), virtual_address);
}

platform::IoBus& NdisIoBusOf(NDIS_HANDLE miniport_adapter_handle) {
  adapter_of(miniport_adapter_handle);
  return host().bus();
}

void NdisRawReadPortUshort(std::uint64_t port, std::uint16_t* data) { *data = host().bus().read_ushort(port); }
void NdisRawWritePortUshort(std::uint64_t port, std::uint16_t data) { host().bus().write_ushort(port, data); }
void NdisRawReadPortUchar(std::uint64_t port, std::uint8_t* data) { *data = host().bus().read_uchar(port); }
void NdisRawWritePortUchar(std::uint64_t port, std::uint8_t data) { host().bus().write_uchar(port, data); }
void NdisRawReadPortBufferUshort(std::uint64_t port, std::uint16_t* buffer, std::size_t count) {
  host().bus().read_ushort_string(port, buffer, count);
}
void NdisRawWritePortBufferUshort(std::uint64_t port, const std::uint16_t* buffer, std::size_t count) {
  host().bus().write_ushort_string(port, buffer, count);
}
void NdisReadRegisterUshort(std::uint64_t address, std::uint16_t* data) { *data = host().bus().read_ushort(address); }
void NdisWriteRegisterUshort(std::uint64_t address, std::uint16_t data) { host().bus().write_ushort(address, data); }

void KeStallExecutionProcessor(unsigned microseconds) { host().bus().stall(platform::Duration(microseconds)); }
void NdisMSleep(unsigned microseconds) { host().bus().stall(platform::Duration(microseconds)); }

NDIS_STATUS NdisMRegisterInterrupt(NdisMiniportInterrupt* interrupt, NDIS_HANDLE miniport_adapter_handle,
                                   unsigned interrupt_vector, unsigned, bool, bool, NDIS_INTERRUPT_MODE) {
  return host().service_register_interrupt(adapter_of(miniport_adapter_handle), interrupt, interrupt_vector);
}

void NdisMDeregisterInterrupt(NdisMiniportInterrupt* interrupt) { host().service_deregister_interrupt(interrupt); }

void NdisMRegisterAdapterShutdownHandler(NDIS_HANDLE miniport_adapter_handle, void* shutdown_context,
                                         AdapterShutdownHandler handler) {
  auto& adapter = adapter_of(miniport_adapter_handle);
  adapter.shutdown_handler = handler;
  adapter.shutdown_context = shutdown_context;
}

void NdisMDeregisterAdapterShutdownHandler(NDIS_HANDLE miniport_adapter_handle) {
  auto& adapter = adapter_of(miniport_adapter_handle);
  adapter.shutdown_handler = nullptr;
  adapter.shutdown_context = nullptr;
}

void NdisMInitializeTimer(NdisMiniportTimer* timer, NDIS_HANDLE miniport_adapter_handle,
                          MiniportTimerFunction function, void* function_context) {
  host().service_initialize_timer(timer, adapter_of(miniport_adapter_handle), function, function_context);
}

void NdisMSetTimer(NdisMiniportTimer* timer, unsigned milliseconds) {
  if (milliseconds == 0) {
    NdisHost::set_timer_from_any_thread(timer);
    return;
  }
  host().service_set_timer(timer, milliseconds, false);
}

void NdisMSetPeriodicTimer(NdisMiniportTimer* timer, unsigned period_milliseconds) {
  host().service_set_timer(timer, period_milliseconds, true);
}

void NdisMCancelTimer(NdisMiniportTimer* timer, bool* timer_cancelled) {
  const bool cancelled = host().service_cancel_timer(timer);
  if (timer_cancelled) *timer_cancelled = cancelled;
}

void NdisAllocateSpinLock(NdisSpinLock*) {}
void NdisFreeSpinLock(NdisSpinLock*) {}
void NdisAcquireSpinLock(NdisSpinLock* spin_lock) { spin_lock->lock.lock(); }
void NdisReleaseSpinLock(NdisSpinLock* spin_lock) { spin_lock->lock.unlock(); }

void NdisWriteErrorLogEntry(NDIS_HANDLE handle, NDIS_ERROR_CODE error_code,
                            std::initializer_list<std::uint32_t> values) {
  host().service_write_error_log(handle, error_code, std::vector<std::uint32_t>(values));
}

void NdisMIndicateStatus(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS general_status, const void*, unsigned) {
  host().service_indicate_status(adapter_of(miniport_adapter_handle), general_status);
}

void NdisMIndicateStatusComplete(NDIS_HANDLE miniport_adapter_handle) {
  ++adapter_of(miniport_adapter_handle).reports.status_completes;
}

void NdisMSendComplete(NDIS_HANDLE miniport_adapter_handle, NdisPacket* packet, NDIS_STATUS status) {
  packet->status = status;
  auto& adapter = adapter_of(miniport_adapter_handle);
  adapter.reports.send_completions.emplace_back(packet, status);
  NdisHost::current().service_send_complete(adapter, packet, status);
}

void NdisMQueryInformationComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status) {
  host().service_request_complete(adapter_of(miniport_adapter_handle), status);
}

void NdisMSetInformationComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status) {
  host().service_request_complete(adapter_of(miniport_adapter_handle), status);
}

void NdisMResetComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status, bool) {
  adapter_of(miniport_adapter_handle).reports.reset_completions.push_back(status);
}

platform::RequestModule* VxdLoadDevice(std::string_view module_name) { return host().request_module(module_name); }

void NdisMEthIndicateReceive(NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE miniport_receive_context,
                             const void* header_buffer, unsigned header_buffer_size, const void* lookahead_buffer,
                             unsigned lookahead_buffer_size, unsigned packet_size) {
  const auto* header = static_cast<const std::uint8_t*>(header_buffer);
  const auto* lookahead = static_cast<const std::uint8_t*>(lookahead_buffer);
  platform::ReceiveIndication indication;
  indication.header.assign(header, header + header_buffer_size);
  indication.lookahead.assign(lookahead, lookahead + lookahead_buffer_size);
  indication.packet_size = packet_size;
  host().service_indicate_receive(adapter_of(miniport_adapter_handle), miniport_receive_context,
                                  std::move(indication));
}

void NdisMEthIndicateReceiveComplete(NDIS_HANDLE miniport_adapter_handle) {
  ++adapter_of(miniport_adapter_handle).reports.receive_completes;
}

void NdisMSendResourcesAvailable(NDIS_HANDLE miniport_adapter_handle) {
  auto& adapter = adapter_of(miniport_adapter_handle);
  ++adapter.reports.send_resources_available;
  NdisHost::current().service_send_resources_available(adapter);
}
