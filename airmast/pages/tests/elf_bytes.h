#pragma once
// Firmware ELF files made by hand for the tests, field by field, so that a
// mistake in the code that reads them does not hide behind the same mistake
// in the code that writes them.

#include <cstdint>
#include <string>
#include <vector>

namespace airmast::testing {

using Bytes = std::vector<std::uint8_t>;

inline void be16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}
inline void be32(Bytes& b, std::size_t at, std::uint32_t v) {
  be16(b, at, v >> 16);
  be16(b, at + 2, v & 0xFFFF);
}

struct HandElf {
  Bytes file;
  std::uint32_t seg1_offset = 0, seg1_size = 0, seg2_offset = 0, seg2_size = 0;
};

// ELF header (52 bytes), two program headers (32 bytes each), then segment
// 1 ("code", bytes 0x11 + i) and segment 2, whose bytes 8..11 are the
// version block BE AF major minor; the rest of segment 2 counts down.
inline HandElf hand_elf(std::uint8_t major, std::uint8_t minor, std::uint32_t seg2_size, std::uint32_t seg1_size) {
  HandElf e;
  e.seg1_offset = 52 + 2 * 32;
  e.seg1_size = seg1_size;
  e.seg2_offset = e.seg1_offset + seg1_size;
  e.seg2_size = seg2_size;
  e.file.assign(e.seg2_offset + seg2_size, 0);
  Bytes& f = e.file;
  f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F';
  f[4] = 1, f[5] = 2, f[6] = 1;  // 32-bit, big-endian, version 1
  be16(f, 16, 2);                // executable
  be16(f, 18, 8);                // machine
  be32(f, 20, 1);
  be32(f, 28, 52);               // program headers right behind
  be16(f, 40, 52);
  be16(f, 42, 32);
  be16(f, 44, 2);                // e_phnum
  for (int n = 0; n < 2; ++n) {
    const std::size_t ph = 52 + 32 * static_cast<std::size_t>(n);
    be32(f, ph, 1);  // loadable
    be32(f, ph + 4, n == 0 ? e.seg1_offset : e.seg2_offset);
    be32(f, ph + 16, n == 0 ? e.seg1_size : e.seg2_size);
    be32(f, ph + 20, n == 0 ? e.seg1_size : e.seg2_size);
  }
  for (std::uint32_t i = 0; i < seg1_size; ++i) f[e.seg1_offset + i] = static_cast<std::uint8_t>(0x11 + i);
  for (std::uint32_t i = 0; i < seg2_size; ++i) f[e.seg2_offset + i] = static_cast<std::uint8_t>(0xF0 - i);
  if (seg2_size >= 12) {
    f[e.seg2_offset + 8] = 0xBE;
    f[e.seg2_offset + 9] = 0xAF;
    f[e.seg2_offset + 10] = major;
    f[e.seg2_offset + 11] = minor;
  }
  return e;
}

}  // namespace airmast::testing
