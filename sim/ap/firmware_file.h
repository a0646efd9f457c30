#pragma once
// Firmware ELF files for the lab and the tests: a valid file of a given
// version whose image (the 256-byte zero block and both segments) has a
// given size, filled with bytes that differ from one version to the next.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// `image_size` counts what the manager sends: 256 zeros, segment 2 (which
// holds the version block 8 bytes in) and segment 1; at least 269 bytes.
// Empty when it is smaller.
std::vector<std::uint8_t> firmware_elf(std::uint16_t version, std::size_t image_size);

// Writes it through a temporary file and a rename; false with `error` set
// when it could not be written.
bool write_firmware_elf(const std::string& path, std::uint16_t version, std::size_t image_size,
                        std::string* error = nullptr);

}  // namespace sim
