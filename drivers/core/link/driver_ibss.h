#pragma once
// The ad hoc network the driver runs itself (IBSSInDriver with NetworkType
// 0): after the scan that port start asks for it joins the best matching
// IBSS or starts one of its own, and it learns its peers from their beacons.

#include <span>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/link/information_frame.h"

namespace core {

// Joins the strongest matching network of the scan; false when none
// matches or a step fails.
bool join_ibss(AdapterContext& adapter, std::span<const ScanEntry> entries);

// Starts our own IBSS with the configured name, rates, beacon period and
// channel under a BSSID made from the permanent address and the name.
bool start_own_ibss(AdapterContext& adapter);

// A management frame's descriptor and body: a beacon of our IBSS marks the
// network alive and updates its sender's peer entry.
void take_ibss_beacon(AdapterContext& adapter, const ReceiveDescriptor& descriptor,
                      std::span<const std::uint8_t> body);

// TxRate names one rate (or 1 and 2 Mbit/s together), and the IBSS runs at it.
bool ibss_rate_fixed(const AdapterContext& adapter);

}  // namespace core
