#pragma once
// The two information handlers of the MAC core: query and set, with the rules
// every request shares (removed device, nesting, null buffers, unknown
// identifiers), the standard general, Ethernet and power identifiers, and
// the hand-over to the private requests of the client programs.

#include <optional>
#include <span>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/adapter/driver_globals.h"
#include "drivers/core/requests/request_outcome.h"

namespace core {

// The statistics block counter of frames the firmware had no buffer for.
inline constexpr std::size_t kReceiveNoBufferCounter = 16;

// Identifiers a transport serves itself, asked before the core's own once the
// common rules let a request through; nothing means the core goes on.
struct TransportRequests {
  std::optional<RequestOutcome> (*query)(AdapterContext&, NDIS_OID, std::span<std::uint8_t>) = nullptr;
  std::optional<RequestOutcome> (*set)(AdapterContext&, NDIS_OID, std::span<std::uint8_t>) = nullptr;
};

NDIS_STATUS query_information(const DriverGlobals& driver, AdapterContext& adapter, NDIS_OID oid, void* buffer,
                              unsigned length, unsigned* bytes_written, unsigned* bytes_needed,
                              const TransportRequests* transport = nullptr);
NDIS_STATUS set_information(const DriverGlobals& driver, AdapterContext& adapter, NDIS_OID oid, void* buffer,
                            unsigned length, unsigned* bytes_read, unsigned* bytes_needed,
                            const TransportRequests* transport = nullptr);

// OID_GEN_LINK_SPEED for a TxRate mask, in 100 bit/s units: the fastest rate
// the mask allows.
std::uint32_t link_speed(std::uint32_t tx_rate_mask);

}  // namespace core
