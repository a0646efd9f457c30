#pragma once
// The USB adapter's configuration sequence (bring-up step 5): the records of
// the PC Card's sequence without the transmit buffers, in the USB firmware's
// order, as steps of the adapter's machine. The state word of each step is
// its kind (3 read, 2 write) over its record id. A failed read of the adapter
// variant (0xFD03) or the download buffer (0xFD01) ends it with
// NDIS_STATUS_DEVICE_FAILED; any later failure ends it with that step's
// failure. Nothing is logged: the completion code says it.

#include "drivers/usb/adapter_steps.h"
#include "drivers/usb/koralusb.h"

namespace usb {

StepList configuration_steps(UsbAdapterContext& adapter);

// The bring-up's configuration step for this adapter, run straight through.
bool run_configuration(core::AdapterContext& adapter);

}  // namespace usb
