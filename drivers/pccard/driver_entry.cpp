#include "drivers/pccard/koralnds.h"

#include "drivers/core/adapter/miniport_glue.h"

namespace pccard {

namespace {
constexpr std::uint16_t kNdisMajor = 5;
constexpr std::uint16_t kNdisMinor = 0;
}  // namespace

core::DriverGlobals& driver_globals() {
  static core::DriverGlobals globals;
  return globals;
}

NDIS_STATUS DriverEntry(void* driver_object, void* registry_path) {
  core::DriverGlobals& g = driver_globals();
  core::open_wrapper(g, driver_object, registry_path);

  NdisMiniportCharacteristics ch;
  ch.MajorNdisVersion = kNdisMajor;
  ch.MinorNdisVersion = kNdisMinor;
  ch.DisableInterruptHandler = DisableInterrupt;
  ch.EnableInterruptHandler = EnableInterrupt;
  ch.HaltHandler = Halt;
  ch.HandleInterruptHandler = HandleInterrupt;
  ch.InitializeHandler = Initialize;
  ch.ISRHandler = Isr;
  ch.QueryInformationHandler = QueryInformation;
  ch.ResetHandler = Reset;
  ch.SendHandler = Send;
  ch.SetInformationHandler = SetInformation;
  ch.TransferDataHandler = TransferData;
  return core::register_miniport(g, ch, false);
}

}  // namespace pccard
