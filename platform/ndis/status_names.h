#pragma once
// The names of the NDIS status codes the drivers return and indicate, once:
// as their symbol ("NDIS_STATUS_MEDIA_CONNECT", for people who read the
// interface) and in words ("media connect", for a report).

#include <string>

#include "platform/ndis/ndis.h"

namespace platform {

// "NDIS_STATUS_..."; a code without a name as "status 0xC0010099".
std::string status_symbol(NDIS_STATUS status);
// "media connect"; a code without a name as "0xC0010099".
std::string status_words(NDIS_STATUS status);

}  // namespace platform
