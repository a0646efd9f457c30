#include "sim/ap/firmware_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

constexpr std::size_t kZeroBlock = 256;
constexpr std::size_t kHeader = 52;
constexpr std::size_t kProgramHeader = 32;

void be16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  be16(b, at, v >> 16);
  be16(b, at + 2, v & 0xFFFF);
}

}  // namespace

std::vector<std::uint8_t> firmware_elf(std::uint16_t version, std::size_t image_size) {
  if (image_size < kZeroBlock + 13) return {};
  const std::size_t body = image_size - kZeroBlock;
  // Segment 2 (data, with the version block) a quarter, segment 1 (code)
  // the rest; segment 1 lies first in the file, as a linker puts it.
  const std::size_t seg2 = std::max<std::size_t>(12, body / 4);
  const std::size_t seg1 = body - seg2;
  const std::size_t seg1_at = kHeader + 2 * kProgramHeader;
  const std::size_t seg2_at = seg1_at + seg1;
  std::vector<std::uint8_t> f(seg2_at + seg2, 0);
  f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F';
  f[4] = 1;  // 32-bit
  f[5] = 2;  // big-endian
  f[6] = 1;
  be16(f, 16, 2);  // executable
  be16(f, 18, 8);  // the device's processor
  be32(f, 20, 1);
  be32(f, 24, 0x80000400);  // entry
  be32(f, 28, kHeader);
  be16(f, 40, kHeader);
  be16(f, 42, kProgramHeader);
  be16(f, 44, 2);
  const std::uint32_t at[2] = {static_cast<std::uint32_t>(seg1_at), static_cast<std::uint32_t>(seg2_at)};
  const std::uint32_t size[2] = {static_cast<std::uint32_t>(seg1), static_cast<std::uint32_t>(seg2)};
  const std::uint32_t address[2] = {0x80000400, 0x80400000};
  for (std::size_t n = 0; n < 2; ++n) {
    const std::size_t ph = kHeader + n * kProgramHeader;
    be32(f, ph, 1);  // loadable
    be32(f, ph + 4, at[n]);
    be32(f, ph + 8, address[n]);
    be32(f, ph + 12, address[n]);
    be32(f, ph + 16, size[n]);
    be32(f, ph + 20, size[n]);
    be32(f, ph + 24, n == 0 ? 5 : 6);  // r-x, rw-
    be32(f, ph + 28, 16);
  }
  // A small generator seeded by the version: another version, other bytes.
  std::uint32_t x = 0x9E3779B9u ^ version;
  for (std::size_t i = seg1_at; i < f.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    f[i] = static_cast<std::uint8_t>(x);
  }
  f[seg2_at + 8] = 0xBE;
  f[seg2_at + 9] = 0xAF;
  f[seg2_at + 10] = static_cast<std::uint8_t>(version >> 8);
  f[seg2_at + 11] = static_cast<std::uint8_t>(version);
  return f;
}

bool write_firmware_elf(const std::string& path, std::uint16_t version, std::size_t image_size, std::string* error) {
  const auto bytes = firmware_elf(version, image_size);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.empty()) return fail("an image needs at least 269 bytes");
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return fail("cannot create " + temporary + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(temporary.c_str());
    return fail("cannot write " + temporary);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    return fail("cannot rename to " + path + ": " + ec.message());
  }
  return true;
}

}  // namespace sim
