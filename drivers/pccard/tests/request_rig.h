#pragma once
// A running PC Card adapter that takes information requests through the
// host's upper edge, the way the network stack and the utilities send them.

#include <cstdint>
#include <vector>

#include "drivers/core/requests/oids.h"
#include "drivers/pccard/tests/pccard_rig.h"

namespace pccard_test {

struct Answer {
  NDIS_STATUS status = 0;
  unsigned done = 0;
  unsigned needed = 0;
  std::vector<std::uint8_t> bytes;  // the buffer after the request
};

inline std::vector<std::uint8_t> le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
inline std::vector<std::uint8_t> le16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A MIB record: object, status, length, data.
inline std::vector<std::uint8_t> mib_record(std::uint32_t object, std::vector<std::uint8_t> data = {},
                                            std::optional<std::uint32_t> length = std::nullopt) {
  return le32(object) + le32(0) + le32(length.value_or(static_cast<std::uint32_t>(data.size()))) + data;
}

class RequestRig : public PcCardRig {
 protected:
  // The buffer is exactly as long as `buffer`, so a write past it is caught.
  Answer query(NDIS_OID oid, std::vector<std::uint8_t> buffer) {
    const auto r = host.query_information(id, oid, buffer.empty() ? nullptr : buffer.data(),
                                          static_cast<unsigned>(buffer.size()));
    return {r.status, r.done, r.needed, std::move(buffer)};
  }
  Answer query(NDIS_OID oid, std::size_t length) { return query(oid, std::vector<std::uint8_t>(length)); }
  Answer set(NDIS_OID oid, std::vector<std::uint8_t> buffer) {
    const auto r = host.set_information(id, oid, buffer.empty() ? nullptr : buffer.data(),
                                        static_cast<unsigned>(buffer.size()));
    return {r.status, r.done, r.needed, std::move(buffer)};
  }
  std::uint32_t query_u32(NDIS_OID oid) {
    const Answer a = query(oid, 4);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    return u32_at(a.bytes, 0);
  }
  // Every committed write of record `rid`, oldest first.
  std::vector<std::vector<std::uint16_t>> writes_of(std::uint16_t rid) const {
    std::vector<std::vector<std::uint16_t>> out;
    for (const auto& w : firmware.record_log()) {
      if (w.id == rid) out.push_back(w.data);
    }
    return out;
  }
};

}  // namespace pccard_test
