#pragma once
// CRC-32 of IEEE 802.3 (reflected, generator 0x04C11DB7, register preset to
// all ones, result complemented): the WEP integrity check value and the check
// value of stored key blobs.

#include <array>
#include <cstdint>
#include <span>

namespace core {

// `previous` is the CRC of the bytes before `data` (0 for none), so a message
// may be fed in pieces: crc32(b, crc32(a)) == crc32(a + b).
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t previous = 0);

// The raw register step behind crc32() (no presetting, no complement), for
// code that runs the CRC alongside other work on the same bytes. It folds with
// carry-less multiplication where the processor has it, and runs the tables
// elsewhere and for short pieces.
std::uint32_t crc32_register(std::uint32_t reg, std::span<const std::uint8_t> data);

// The two ways crc32_register() may take, named for tests and benchmarks that
// hold them against each other. crc32_register_fold() may only be called when
// crc32_fold_available().
std::uint32_t crc32_register_table(std::uint32_t reg, std::span<const std::uint8_t> data);
std::uint32_t crc32_register_fold(std::uint32_t reg, std::span<const std::uint8_t> data);
bool crc32_fold_available();

namespace crc32_detail {
// Slicing-by-16 tables: table k advances a byte that sits k bytes before the
// end of a step. Table 0 is the ordinary byte-at-a-time table; tables 0-7
// serve an 8-byte step.
extern const std::array<std::array<std::uint32_t, 256>, 16> tables;
}  // namespace crc32_detail

// One 8-byte step of the register; `word` holds the bytes little-endian.
inline std::uint32_t crc32_register_step8(std::uint32_t reg, std::uint64_t word) {
  const auto& t = crc32_detail::tables;
  const std::uint32_t lo = static_cast<std::uint32_t>(word) ^ reg;
  const std::uint32_t hi = static_cast<std::uint32_t>(word >> 32);
  return t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
         t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
}

inline std::uint32_t crc32_register_step1(std::uint32_t reg, std::uint8_t byte) {
  return crc32_detail::tables[0][(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

}  // namespace core
