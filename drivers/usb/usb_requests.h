#pragma once
// What the USB adapter answers beyond the PC Card's requests: the longer
// supported list, the 802.11 identifiers, power states that stop and restart
// the pipes, the port disable of shutdown, halt and disassociation, and the
// scan results the firmware reports. The core's handlers keep their common
// rules (removed device, nesting, null buffers) and ask these first.

#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/requests/information_requests.h"
#include "drivers/usb/usb_steps.h"

namespace usb {

struct UsbAdapterContext;

// The firmware level word from which the 802.11 identifiers are served.
inline constexpr std::uint16_t kWirelessFirmwareLevel = 7;

// For core::query_information and core::set_information: every request
// answered before the call returns.
const core::TransportRequests& transport_requests();

// A request of the USB adapter's own, once the common rules let it through:
// its answer now, or the plan of steps through the adapter whose finish makes
// the answer (for a request that pends). Nothing: the core's to serve.
std::optional<Served> own_request(UsbAdapterContext& adapter, bool set, NDIS_OID oid, std::span<std::uint8_t> buffer);

// Stops the port: the disable command (waited for when `wait`), frames
// stopped, link state 5, and the disconnect reported unless it was.
// NDIS_STATUS_ADAPTER_NOT_READY with the radio off (nothing is done then);
// NDIS_STATUS_FAILURE when the controller refused the command.
NDIS_STATUS port_disable(UsbAdapterContext& adapter, bool wait);

// Scan results are kept here; true when `frame` was one (handled, not for
// the core).
bool take_scan_information(UsbAdapterContext& adapter, std::span<const std::uint8_t> frame);

// The one-second tick's share: a measured signal is held for one second.
void requests_tick(UsbAdapterContext& adapter);

}  // namespace usb
