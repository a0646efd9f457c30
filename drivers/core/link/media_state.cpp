#include "drivers/core/link/media_state.h"

namespace core {

void report_disconnect(AdapterContext& adapter) {
  if (adapter.disconnect_reported) return;
  NdisMIndicateStatus(adapter.ndis_handle, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
  NdisMIndicateStatusComplete(adapter.ndis_handle);
  adapter.disconnect_reported = 1;
}

void report_connect(AdapterContext& adapter) {
  if (!adapter.disconnect_reported) return;
  NdisMIndicateStatus(adapter.ndis_handle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
  NdisMIndicateStatusComplete(adapter.ndis_handle);
  adapter.disconnect_reported = 0;
}

}  // namespace core
