#include "platform/ndis/status_names.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusNames, SymbolAndWordsOfKnownAndUnknownCodes) {
  const struct {
    NDIS_STATUS status;
    const char* symbol;
    const char* words;
  } cases[] = {
      {NDIS_STATUS_SUCCESS, "NDIS_STATUS_SUCCESS", "success"},
      {NDIS_STATUS_MEDIA_CONNECT, "NDIS_STATUS_MEDIA_CONNECT", "media connect"},
      {NDIS_STATUS_RESOURCES, "NDIS_STATUS_RESOURCES", "out of resources"},
      {NDIS_STATUS_BUFFER_TOO_SHORT, "NDIS_STATUS_BUFFER_TOO_SHORT", "buffer too short"},
      {NDIS_STATUS_RESOURCE_CONFLICT, "NDIS_STATUS_RESOURCE_CONFLICT", "resource conflict"},
      {0xC0010099, "status 0xC0010099", "0xC0010099"},
      {0x00000001, "status 0x00000001", "0x00000001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::status_symbol(c.status), c.symbol);
    EXPECT_EQ(platform::status_words(c.status), c.words);
  }
}

}  // namespace
