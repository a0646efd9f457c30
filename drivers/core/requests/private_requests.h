#pragma once
// The private requests of the configuration applet and the status tray. Any
// of them may come as a query: the query side serves what it knows and the
// rest goes to the set side with the same buffer, so that a client whose
// only way in is the query handler can still change settings.

#include <optional>
#include <span>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/requests/request_outcome.h"

namespace core {

// Nothing when the identifier is none of the private queries.
std::optional<RequestOutcome> query_private(AdapterContext& adapter, NDIS_OID oid, std::span<std::uint8_t> buffer);
// Nothing when the identifier is none of the private sets.
std::optional<RequestOutcome> set_private(AdapterContext& adapter, NDIS_OID oid, std::span<std::uint8_t> buffer);

// The build date the driver reports, 11 characters without a NUL.
inline constexpr std::string_view kDriverDate = "Dec 10 2001";

}  // namespace core
