#include "platform/ndis/status_names.h"

#include <cstdio>

namespace platform {

namespace {

struct StatusName {
  NDIS_STATUS code;
  const char* symbol;
  const char* words;
};

constexpr StatusName kNames[] = {
    {NDIS_STATUS_SUCCESS, "NDIS_STATUS_SUCCESS", "success"},
    {NDIS_STATUS_PENDING, "NDIS_STATUS_PENDING", "pending"},
    {NDIS_STATUS_MEDIA_CONNECT, "NDIS_STATUS_MEDIA_CONNECT", "media connect"},
    {NDIS_STATUS_MEDIA_DISCONNECT, "NDIS_STATUS_MEDIA_DISCONNECT", "media disconnect"},
    {NDIS_STATUS_FAILURE, "NDIS_STATUS_FAILURE", "failure"},
    {NDIS_STATUS_RESOURCES, "NDIS_STATUS_RESOURCES", "out of resources"},
    {NDIS_STATUS_NOT_SUPPORTED, "NDIS_STATUS_NOT_SUPPORTED", "not supported"},
    {NDIS_STATUS_BAD_VERSION, "NDIS_STATUS_BAD_VERSION", "bad version"},
    {NDIS_STATUS_ADAPTER_NOT_FOUND, "NDIS_STATUS_ADAPTER_NOT_FOUND", "adapter not found"},
    {NDIS_STATUS_DEVICE_FAILED, "NDIS_STATUS_DEVICE_FAILED", "device failed"},
    {NDIS_STATUS_REQUEST_ABORTED, "NDIS_STATUS_REQUEST_ABORTED", "request aborted"},
    {NDIS_STATUS_ADAPTER_NOT_READY, "NDIS_STATUS_ADAPTER_NOT_READY", "adapter not ready"},
    {NDIS_STATUS_INVALID_LENGTH, "NDIS_STATUS_INVALID_LENGTH", "invalid length"},
    {NDIS_STATUS_INVALID_DATA, "NDIS_STATUS_INVALID_DATA", "invalid data"},
    {NDIS_STATUS_BUFFER_TOO_SHORT, "NDIS_STATUS_BUFFER_TOO_SHORT", "buffer too short"},
    {NDIS_STATUS_INVALID_OID, "NDIS_STATUS_INVALID_OID", "invalid OID"},
    {NDIS_STATUS_ADAPTER_REMOVED, "NDIS_STATUS_ADAPTER_REMOVED", "adapter removed"},
    {NDIS_STATUS_UNSUPPORTED_MEDIA, "NDIS_STATUS_UNSUPPORTED_MEDIA", "unsupported media"},
    {NDIS_STATUS_RESOURCE_CONFLICT, "NDIS_STATUS_RESOURCE_CONFLICT", "resource conflict"},
};

const StatusName* find(NDIS_STATUS status) {
  for (const auto& name : kNames) {
    if (name.code == status) return &name;
  }
  return nullptr;
}

std::string hex(NDIS_STATUS status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

}  // namespace

std::string status_symbol(NDIS_STATUS status) {
  const StatusName* name = find(status);
  return name ? name->symbol : "status " + hex(status);
}

std::string status_words(NDIS_STATUS status) {
  const StatusName* name = find(status);
  return name ? name->words : hex(status);
}

}  // namespace platform
