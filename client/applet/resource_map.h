#pragma once
// What the system's resource map says is in use: the port and memory
// ranges, interrupts and DMA channels every other driver holds, gathered
// from the "Raw" resource lists under HARDWARE\RESOURCEMAP. The PC Card
// page picks free defaults from it.

#include <cstdint>
#include <span>
#include <vector>

#include "client/common/registry_helpers.h"

namespace applet {

struct Range {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool overlaps(std::uint64_t from, std::uint64_t bytes) const { return from < start + length && start < from + bytes; }
};

struct ResourceMap {
  static constexpr std::size_t kMaxPorts = 128;
  static constexpr std::size_t kMaxMemory = 64;
  std::vector<Range> ports;
  std::vector<Range> memory;
  std::uint32_t interrupts = 0;  // bit n: interrupt n in use
  std::uint32_t dma = 0;

  // Adds what one resource list holds; false when its bytes are malformed
  // (what came before the fault is kept).
  bool add_resource_list(std::span<const std::uint8_t> bytes);
};

// Every class and driver under HARDWARE\RESOURCEMAP except our own ("KORAL").
ResourceMap read_resource_map(client::RegistryHelpers& registry);

}  // namespace applet
