#include "drivers/pccard/koralnds.h"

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
  NdisInitializeWrapper(&g.wrapper, driver_object, registry_path, nullptr);
  g.adapters.reset();
  g.adapter_count = 0;
  g.ndis_major = kNdisMajor;
  g.ndis_minor = kNdisMinor;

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
  if (NdisMRegisterMiniport(g.wrapper, &ch, sizeof ch) != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(g.wrapper, NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700});
    NdisTerminateWrapper(g.wrapper, nullptr);
    return NDIS_STATUS_FAILURE;
  }
  return NDIS_STATUS_SUCCESS;
}

}  // namespace pccard
