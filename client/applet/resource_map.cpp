/*
 * Walks every class and driver key under the resource map and decodes each raw resource list into
 * port and memory ranges plus interrupt and DMA bit masks, all gathered in one ResourceMap.
 * read_resource_map enumerates keys and values by index until a lookup comes back empty, and
 * passes each matching value to add_resource_list. add_resource_list appends as it parses, so a
 * malformed list still contributes the descriptors that come before its fault.
 */
#include "client/applet/resource_map.h"

#include <strings.h>

#include <string>

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr const char* kResourceMapKey = "HARDWARE\\RESOURCEMAP";
// A full descriptor: interface type, bus number, then the partial list's
// version, revision and count; each partial descriptor is 16 bytes: type,
// share disposition, flags, then 12 bytes whose meaning the type gives.
constexpr std::size_t kFullHeader = 16;
constexpr std::size_t kPartialBytes = 16;
enum : std::uint8_t { kPort = 1, kInterrupt = 2, kMemory = 3, kDma = 4 };

// Little-endian read of four bytes, and callers have already checked that at + 4 fits: bytes 10 00
// 00 00 give 16.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Compares only what follows the last dot, ignoring case, so "\Device\Net.Raw" matches while a
// ".Translated" value does not; a name without a dot is compared whole.
bool is_raw(const std::string& name) {
  const auto dot = name.rfind('.');
  const std::string tail = dot == std::string::npos ? name : name.substr(dot + 1);
  return ::strcasecmp(tail.c_str(), "Raw") == 0;
}

}  // namespace

bool ResourceMap::add_resource_list(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  const std::uint32_t full = u32(b, 0);
  std::size_t at = 4;
  for (std::uint32_t f = 0; f < full; ++f) {
    // Each check subtracts from b.size() only once at is known to lie within it, so it never
    // wraps. A 40-byte list leaves 20 bytes after its first header, which is room for one partial
    // descriptor, so a count of 2 is rejected.
    if (b.size() - at < kFullHeader) return false;
    const std::uint32_t count = u32(b, at + 12);
    at += kFullHeader;
    if (count > (b.size() - at) / kPartialBytes) return false;
    for (std::uint32_t p = 0; p < count; ++p, at += kPartialBytes) {
      const std::uint8_t type = b[at];
      // For ports and memory, offsets 4 to 11 hold a 64-bit start; for interrupts and DMA, the
      // first four of those bytes are the number the masks use.
      const std::uint64_t start = u32(b, at + 4) | std::uint64_t{u32(b, at + 8)} << 32;
      const std::uint32_t length = u32(b, at + 12);
      const std::uint32_t number = u32(b, at + 4);
      if (type == kPort && ports.size() < kMaxPorts) ports.push_back({start, length});
      if (type == kMemory && memory.size() < kMaxMemory) memory.push_back({start, length});
      // Numbers of 32 or more are dropped because the shift would pass the 32-bit mask; interrupt
      // 5 sets 0x20. Ports and memory beyond their caps are dropped without notice.
      if (type == kInterrupt && number < 32) interrupts |= 1u << number;
      if (type == kDma && number < 32) dma |= 1u << number;
    }
  }
  return true;
}

ResourceMap read_resource_map(client::RegistryHelpers& registry) {
  ResourceMap map;
  auto& r = registry.registry();
  for (std::size_t c = 0;; ++c) {
    const auto cls = r.subkey_at(HKLM, kResourceMapKey, c);
    if (!cls) break;
    const std::string class_key = std::string(kResourceMapKey) + "\\" + *cls;
    for (std::size_t d = 0;; ++d) {
      const auto driver = r.subkey_at(HKLM, class_key, d);
      if (!driver) break;
      if (::strcasecmp(driver->c_str(), "KORAL") == 0) continue;
      const std::string driver_key = class_key + "\\" + *driver;
      for (std::size_t v = 0;; ++v) {
        const auto value = r.value_at(HKLM, driver_key, v);
        if (!value) break;
        // Only REG_RESOURCE_LIST values whose name ends in .Raw are decoded, and the false that a
        // malformed list returns is ignored.
        if (value->value.type == platform::REG_RESOURCE_LIST && is_raw(value->name))
          map.add_resource_list(value->value.data);
      }
    }
  }
  return map;
}

}  // namespace applet
