#include "drivers/core/wep/crc32.h"

#include "drivers/core/wep/le_bytes.h"

namespace core {
namespace crc32_detail {
namespace {

constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

}  // namespace

// Built by the compiler, so it is ready before any adapter starts.
constinit const std::array<std::array<std::uint32_t, 256>, 8> tables = make_tables();

}  // namespace crc32_detail

std::uint32_t crc32_register(std::uint32_t reg, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  while (n >= 8) {
    reg = crc32_register_step8(reg, load_le64(p));
    p += 8;
    n -= 8;
  }
  while (n-- > 0) reg = crc32_register_step1(reg, *p++);
  return reg;
}

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t previous) {
  return ~crc32_register(~previous, data);
}

}  // namespace core
