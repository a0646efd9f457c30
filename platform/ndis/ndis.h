#pragma once
// The miniport services a network driver calls, as our drivers expect them:
// wrapper and miniport registration, adapter resources, typed configuration
// reading, register ranges on the I/O bus, interrupts, timers, stalls, the
// error log, status indications and completions.
//
// Handles are opaque to the driver. Every service reaches the host that is
// current on this thread (platform/ndis/ndis_host.h), the way a kernel has one
// machine; a handle the host does not know is a programming error and stops
// the process with a message rather than touching random memory.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace platform {
class IoBus;
class UsbBus;
}

using NDIS_STATUS = std::uint32_t;
using NDIS_HANDLE = void*;
using NDIS_OID = std::uint32_t;
using NDIS_ERROR_CODE = std::uint32_t;
using NDIS_MEDIUM = std::uint32_t;
using NDIS_INTERFACE_TYPE = std::uint32_t;

constexpr NDIS_STATUS NDIS_STATUS_SUCCESS = 0x00000000;
constexpr NDIS_STATUS NDIS_STATUS_PENDING = 0x00000103;
constexpr NDIS_STATUS NDIS_STATUS_MEDIA_CONNECT = 0x4001000B;
constexpr NDIS_STATUS NDIS_STATUS_MEDIA_DISCONNECT = 0x4001000C;
constexpr NDIS_STATUS NDIS_STATUS_FAILURE = 0xC0000001;
constexpr NDIS_STATUS NDIS_STATUS_RESOURCES = 0xC000009A;
constexpr NDIS_STATUS NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
constexpr NDIS_STATUS NDIS_STATUS_BAD_VERSION = 0xC0010004;
constexpr NDIS_STATUS NDIS_STATUS_ADAPTER_NOT_FOUND = 0xC0010006;
constexpr NDIS_STATUS NDIS_STATUS_DEVICE_FAILED = 0xC0010008;
constexpr NDIS_STATUS NDIS_STATUS_REQUEST_ABORTED = 0xC001000D;
constexpr NDIS_STATUS NDIS_STATUS_ADAPTER_NOT_READY = 0xC0010011;
constexpr NDIS_STATUS NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
constexpr NDIS_STATUS NDIS_STATUS_INVALID_DATA = 0xC0010015;
constexpr NDIS_STATUS NDIS_STATUS_BUFFER_TOO_SHORT = 0xC0010016;
constexpr NDIS_STATUS NDIS_STATUS_INVALID_OID = 0xC0010017;
constexpr NDIS_STATUS NDIS_STATUS_ADAPTER_REMOVED = 0xC0010018;
constexpr NDIS_STATUS NDIS_STATUS_UNSUPPORTED_MEDIA = 0xC0010019;
constexpr NDIS_STATUS NDIS_STATUS_RESOURCE_CONFLICT = 0xC001001E;

// Event-log codes of the error log.
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_OUT_OF_RESOURCES = 0xC0001389;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_HARDWARE_FAILURE = 0xC000138A;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_ADAPTER_NOT_FOUND = 0xC000138B;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_INTERRUPT_CONNECT = 0xC000138C;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_DRIVER_FAILURE = 0xC000138D;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION = 0xC0001391;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_INVALID_VALUE_FROM_ADAPTER = 0xC0001392;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER = 0xC0001393;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_RECEIVE_SPACE_SMALL = 0x40001395;

constexpr NDIS_MEDIUM NdisMedium802_3 = 0;
constexpr NDIS_MEDIUM NdisMedium802_5 = 1;
constexpr NDIS_MEDIUM NdisMediumFddi = 2;

constexpr NDIS_INTERFACE_TYPE NdisInterfaceIsa = 1;
constexpr NDIS_INTERFACE_TYPE NdisInterfacePci = 5;
constexpr NDIS_INTERFACE_TYPE NdisInterfacePcmcia = 8;

constexpr std::uint32_t NDIS_ATTRIBUTE_NO_HALT_ON_SUSPEND = 0x00000040;
constexpr std::uint32_t NDIS_ATTRIBUTE_DESERIALIZE = 0x00000020;
constexpr std::uint32_t NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK = 0x00000080;
constexpr std::uint32_t NDIS_ATTRIBUTE_NOT_CO_NDIS = 0x00000100;

enum NDIS_INTERRUPT_MODE : std::uint32_t { NdisInterruptLevelSensitive = 0, NdisInterruptLatched = 1 };

enum NDIS_PARAMETER_TYPE : std::uint32_t {
  NdisParameterInteger = 0,
  NdisParameterHexInteger = 1,
  NdisParameterString = 2,
  NdisParameterMultiString = 3,
  NdisParameterBinary = 4,
};

// Counted UTF-16 text; Length and MaximumLength count bytes.
struct NdisString {
  std::uint16_t Length = 0;
  std::uint16_t MaximumLength = 0;
  const char16_t* Buffer = nullptr;
};

// One value read from the adapter's configuration. It stays valid until the
// configuration handle it was read through is closed.
struct NdisConfigurationParameter {
  NDIS_PARAMETER_TYPE ParameterType = NdisParameterInteger;
  std::uint32_t IntegerData = 0;
  NdisString StringData;
};

// Adapter resources as the system assigned them.
enum NdisResourceType : std::uint8_t {
  CmResourceTypePort = 1,
  CmResourceTypeInterrupt = 2,
  CmResourceTypeMemory = 3,
};
constexpr std::uint16_t CM_RESOURCE_INTERRUPT_LATCHED = 0x0001;

struct NdisResource {
  NdisResourceType Type = CmResourceTypePort;
  std::uint16_t Flags = 0;
  std::uint64_t Start = 0;   // port and memory
  std::uint32_t Length = 0;  // port and memory
  std::uint32_t Vector = 0;  // interrupt
  std::uint32_t Level = 0;   // interrupt
};

// A packet as the stack hands it to Send: its buffers in order. `reserved`
// is the miniport's own area, where our send queue keeps its link.
struct NdisPacket {
  struct Buffer {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    // Set in a packet the stack gives TransferData to fill.
    std::uint8_t* writable = nullptr;
  };
  const Buffer* buffers = nullptr;
  std::size_t buffer_count = 0;
  NdisPacket* reserved_next = nullptr;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
};

using MiniportInitializeHandler = NDIS_STATUS (*)(NDIS_STATUS* open_error_status, unsigned* selected_medium_index,
                                                  const NDIS_MEDIUM* medium_array, unsigned medium_array_size,
                                                  NDIS_HANDLE miniport_adapter_handle,
                                                  NDIS_HANDLE wrapper_configuration_context);
using MiniportHaltHandler = void (*)(NDIS_HANDLE miniport_adapter_context);
using MiniportResetHandler = NDIS_STATUS (*)(bool* addressing_reset, NDIS_HANDLE miniport_adapter_context);
using MiniportIsrHandler = void (*)(bool* interrupt_recognized, bool* queue_miniport_handle_interrupt,
                                    NDIS_HANDLE miniport_adapter_context);
using MiniportInterruptHandler = void (*)(NDIS_HANDLE miniport_adapter_context);
using MiniportQueryInformationHandler = NDIS_STATUS (*)(NDIS_HANDLE miniport_adapter_context, NDIS_OID oid,
                                                        void* buffer, unsigned length, unsigned* bytes_written,
                                                        unsigned* bytes_needed);
using MiniportSetInformationHandler = NDIS_STATUS (*)(NDIS_HANDLE miniport_adapter_context, NDIS_OID oid, void* buffer,
                                                      unsigned length, unsigned* bytes_read, unsigned* bytes_needed);
using MiniportSendHandler = NDIS_STATUS (*)(NDIS_HANDLE miniport_adapter_context, NdisPacket* packet, unsigned flags);
using MiniportTransferDataHandler = NDIS_STATUS (*)(NdisPacket* packet, unsigned* bytes_transferred,
                                                    NDIS_HANDLE miniport_adapter_context,
                                                    NDIS_HANDLE miniport_receive_context, unsigned byte_offset,
                                                    unsigned bytes_to_transfer);
using MiniportCheckForHangHandler = bool (*)(NDIS_HANDLE miniport_adapter_context);
// NDIS 5.1: several packets in one call; each is completed on its own.
using MiniportSendPacketsHandler = void (*)(NDIS_HANDLE miniport_adapter_context, NdisPacket** packets,
                                            unsigned number_of_packets);
enum NDIS_DEVICE_PNP_EVENT : std::uint32_t {
  NdisDevicePnPEventQueryRemoved = 0,
  NdisDevicePnPEventRemoved = 1,
  NdisDevicePnPEventSurpriseRemoved = 2,
  NdisDevicePnPEventQueryStopped = 3,
  NdisDevicePnPEventStopped = 4,
  NdisDevicePnPEventPowerProfileChanged = 5,
};
using MiniportPnPEventNotifyHandler = void (*)(NDIS_HANDLE miniport_adapter_context,
                                               NDIS_DEVICE_PNP_EVENT pnp_event, void* information_buffer,
                                               unsigned information_buffer_length);
using AdapterShutdownHandler = void (*)(void* shutdown_context);
using MiniportTimerFunction = void (*)(void* system_specific1, void* function_context, void* system_specific2,
                                       void* system_specific3);

struct NdisMiniportCharacteristics {
  std::uint8_t MajorNdisVersion = 0;
  std::uint8_t MinorNdisVersion = 0;
  MiniportCheckForHangHandler CheckForHangHandler = nullptr;
  MiniportInterruptHandler DisableInterruptHandler = nullptr;
  MiniportInterruptHandler EnableInterruptHandler = nullptr;
  MiniportHaltHandler HaltHandler = nullptr;
  MiniportInterruptHandler HandleInterruptHandler = nullptr;
  MiniportInitializeHandler InitializeHandler = nullptr;
  MiniportIsrHandler ISRHandler = nullptr;
  MiniportQueryInformationHandler QueryInformationHandler = nullptr;
  MiniportResetHandler ResetHandler = nullptr;
  MiniportSendHandler SendHandler = nullptr;
  MiniportSetInformationHandler SetInformationHandler = nullptr;
  MiniportTransferDataHandler TransferDataHandler = nullptr;
  // NDIS 5.1 only; a 5.0 registration ignores them.
  MiniportSendPacketsHandler SendPacketsHandler = nullptr;
  MiniportPnPEventNotifyHandler PnPEventNotifyHandler = nullptr;
  AdapterShutdownHandler ShutdownHandler = nullptr;
};

// Storage the driver keeps in its adapter context. The host knows them by
// their address and keeps its own state, so it never reads them after the
// driver freed its context.
struct NdisMiniportTimer {
  std::uint8_t opaque = 0;
};
struct NdisMiniportInterrupt {
  std::uint8_t opaque = 0;
};

// NDIS's own per-adapter record, as far as a driver may look into it: the
// name NDIS keeps for the adapter and two notification entries that a
// request helper can interpose on.
using NdisNotifyEntry = NDIS_STATUS (*)(NDIS_HANDLE miniport_adapter_handle, void* argument);
struct NdisMiniportBlock {
  std::string_view name;
  NdisNotifyEntry notify[2] = {nullptr, nullptr};
};

// --- wrapper and registration
void NdisInitializeWrapper(NDIS_HANDLE* wrapper_handle, void* driver_object, void* registry_path, void* reserved);
NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE wrapper_handle, const NdisMiniportCharacteristics* characteristics,
                                  unsigned characteristics_length);
void NdisTerminateWrapper(NDIS_HANDLE wrapper_handle, void* reserved);
void NdisMSetAttributesEx(NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE miniport_adapter_context,
                          unsigned check_for_hang_seconds, std::uint32_t attribute_flags,
                          NDIS_INTERFACE_TYPE adapter_type);
NdisMiniportBlock* NdisMiniportBlockOf(NDIS_HANDLE miniport_adapter_handle);

// The adapter's physical device object: for a USB adapter the device on its
// bus, which the driver sends its USB requests to; nullptr when it has none.
void NdisMGetDeviceProperty(NDIS_HANDLE miniport_adapter_handle, platform::UsbBus** physical_device_object);

// --- configuration
NDIS_STATUS NdisOpenConfiguration(NDIS_HANDLE* configuration_handle, NDIS_HANDLE wrapper_configuration_context);
NDIS_STATUS NdisReadConfiguration(NdisConfigurationParameter** parameter, NDIS_HANDLE configuration_handle,
                                  const NdisString& keyword, NDIS_PARAMETER_TYPE parameter_type);
void NdisCloseConfiguration(NDIS_HANDLE configuration_handle);
// The address comes from the "NetworkAddress" keyword (12 hexadecimal digits,
// separators allowed). The bytes stay valid until the handle is closed.
NDIS_STATUS NdisReadNetworkAddress(const std::uint8_t** network_address, unsigned* length,
                                   NDIS_HANDLE configuration_handle);
// Fills `resources` with up to `*count` descriptors and sets `*count` to the
// number the adapter has; fails when the system assigned none, or with
// NDIS_STATUS_RESOURCES when the array is too small.
NDIS_STATUS NdisMQueryAdapterResources(NDIS_HANDLE wrapper_configuration_context, NdisResource* resources,
                                       unsigned* count);

// --- register ranges, register access and stalls
NDIS_STATUS NdisMRegisterIoPortRange(std::uint64_t* port_offset, NDIS_HANDLE miniport_adapter_handle,
                                     std::uint64_t initial_port, unsigned number_of_ports);
void NdisMDeregisterIoPortRange(NDIS_HANDLE miniport_adapter_handle, std::uint64_t initial_port,
                                unsigned number_of_ports, std::uint64_t port_offset);
NDIS_STATUS NdisMMapIoSpace(std::uint64_t* virtual_address, NDIS_HANDLE miniport_adapter_handle,
                            std::uint64_t physical_address, unsigned length);
void NdisMUnmapIoSpace(NDIS_HANDLE miniport_adapter_handle, std::uint64_t virtual_address, unsigned length);

// The I/O bus an adapter's registered ranges lie on, for a register layer
// that reaches its device there.
platform::IoBus& NdisIoBusOf(NDIS_HANDLE miniport_adapter_handle);

void NdisRawReadPortUshort(std::uint64_t port, std::uint16_t* data);
void NdisRawWritePortUshort(std::uint64_t port, std::uint16_t data);
void NdisRawReadPortUchar(std::uint64_t port, std::uint8_t* data);
void NdisRawWritePortUchar(std::uint64_t port, std::uint8_t data);
void NdisRawReadPortBufferUshort(std::uint64_t port, std::uint16_t* buffer, std::size_t count);
void NdisRawWritePortBufferUshort(std::uint64_t port, const std::uint16_t* buffer, std::size_t count);
void NdisReadRegisterUshort(std::uint64_t address, std::uint16_t* data);
void NdisWriteRegisterUshort(std::uint64_t address, std::uint16_t data);

// Both move device time instead of blocking: the busy-wait is what the device sees.
void KeStallExecutionProcessor(unsigned microseconds);
void NdisMSleep(unsigned microseconds);

// --- interrupts, shutdown, timers
NDIS_STATUS NdisMRegisterInterrupt(NdisMiniportInterrupt* interrupt, NDIS_HANDLE miniport_adapter_handle,
                                   unsigned interrupt_vector, unsigned interrupt_level, bool request_isr,
                                   bool shared_interrupt, NDIS_INTERRUPT_MODE interrupt_mode);
void NdisMDeregisterInterrupt(NdisMiniportInterrupt* interrupt);
void NdisMRegisterAdapterShutdownHandler(NDIS_HANDLE miniport_adapter_handle, void* shutdown_context,
                                         AdapterShutdownHandler handler);
void NdisMDeregisterAdapterShutdownHandler(NDIS_HANDLE miniport_adapter_handle);
void NdisMInitializeTimer(NdisMiniportTimer* timer, NDIS_HANDLE miniport_adapter_handle,
                          MiniportTimerFunction function, void* function_context);
// A zero delay may be asked from any thread (a USB completion routine): the
// timer function then runs on the host's thread at its next dispatch, never
// inside the caller.
void NdisMSetTimer(NdisMiniportTimer* timer, unsigned milliseconds);
void NdisMSetPeriodicTimer(NdisMiniportTimer* timer, unsigned period_milliseconds);
// `*timer_cancelled` tells whether the timer was still queued.
void NdisMCancelTimer(NdisMiniportTimer* timer, bool* timer_cancelled);

// --- error log, indications and completions
void NdisWriteErrorLogEntry(NDIS_HANDLE handle, NDIS_ERROR_CODE error_code, std::initializer_list<std::uint32_t> values);
void NdisMIndicateStatus(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS general_status, const void* status_buffer,
                         unsigned status_buffer_size);
void NdisMIndicateStatusComplete(NDIS_HANDLE miniport_adapter_handle);
void NdisMSendComplete(NDIS_HANDLE miniport_adapter_handle, NdisPacket* packet, NDIS_STATUS status);
void NdisMResetComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status, bool addressing_reset);
// The end of a query or set the miniport answered NDIS_STATUS_PENDING; the
// byte counts are those it wrote through the pointers it was given.
void NdisMQueryInformationComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status);
void NdisMSetInformationComplete(NDIS_HANDLE miniport_adapter_handle, NDIS_STATUS status);

// --- receive indications: an Ethernet header, the lookahead that follows it
// and the size of the whole packet; the stack fetches what lies beyond the
// lookahead through TransferData with the receive context.
void NdisMEthIndicateReceive(NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE miniport_receive_context,
                             const void* header_buffer, unsigned header_buffer_size, const void* lookahead_buffer,
                             unsigned lookahead_buffer_size, unsigned packet_size);
void NdisMEthIndicateReceiveComplete(NDIS_HANDLE miniport_adapter_handle);
void NdisMSendResourcesAvailable(NDIS_HANDLE miniport_adapter_handle);
