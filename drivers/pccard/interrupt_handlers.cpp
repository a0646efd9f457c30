#include "drivers/pccard/event_work.h"
#include "drivers/pccard/koralnds.h"

namespace pccard {

namespace {

core::AdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<core::AdapterContext*>(context); }

// A card that left its slot reads all ones from both registers.
constexpr std::uint16_t kFloating = 0xFFFF;

}  // namespace

void Isr(bool* interrupt_recognized, bool* queue_handle_interrupt, NDIS_HANDLE context) {
  core::AdapterContext& adapter = adapter_of(context);
  *interrupt_recognized = false;
  *queue_handle_interrupt = false;
  RegisterLayer& mac = registers(adapter);
  const std::uint16_t pending = mac.event_status() & mac.interrupt_enable();
  if (pending == kFloating) {
    mac.set_device_gone(true);
  } else if (pending != 0) {
    mac.set_interrupt_enable(0);
    *interrupt_recognized = true;
    *queue_handle_interrupt = true;
  }
}

void HandleInterrupt(NDIS_HANDLE context) { handle_events(adapter_of(context)); }

void DisableInterrupt(NDIS_HANDLE context) {
  RegisterLayer& mac = registers(adapter_of(context));
  if ((mac.event_status() & mac.interrupt_enable()) == kFloating) mac.set_device_gone(true);
  else mac.set_interrupt_enable(0);
}

void EnableInterrupt(NDIS_HANDLE context) {
  core::AdapterContext& adapter = adapter_of(context);
  registers(adapter).set_interrupt_enable(core::kInterruptMask);
}

}  // namespace pccard
