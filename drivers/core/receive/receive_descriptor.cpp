#include "drivers/core/receive/receive_descriptor.h"

#include <algorithm>

namespace core {

std::optional<ReceiveDescriptor> ReceiveDescriptor::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < frame_desc::kBytes) return std::nullopt;
  ReceiveDescriptor d;
  std::copy_n(bytes.begin(), frame_desc::kBytes, d.bytes_.begin());
  return d;
}

MacAddress ReceiveDescriptor::address(std::size_t at) const {
  MacAddress a;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), a.size(), a.begin());
  return a;
}

}  // namespace core
