#include "drivers/core/wep/crc32.h"

#include "platform/bytes/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORAL_CRC32_FOLD 1
#endif

namespace core {
namespace crc32_detail {
namespace {

constexpr std::array<std::array<std::uint32_t, 256>, 16> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 16; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

}  // namespace

// Built by the compiler, so it is ready before any adapter starts.
constinit const std::array<std::array<std::uint32_t, 256>, 16> tables = make_tables();

}  // namespace crc32_detail

namespace {

// Below this many bytes the fold's set-up and final reduction cost more than
// the tables.
constexpr std::size_t kFoldMinimum = 64;

}  // namespace

std::uint32_t crc32_register_table(std::uint32_t reg, std::span<const std::uint8_t> data) {
  const auto& t = crc32_detail::tables;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  while (n >= 16) {
    // Only the first four bytes meet the register; the other twelve index
    // their tables straight from memory, which keeps the work per byte to
    // two loads and an XOR (about a third faster than taking them apart
    // in registers).
    const std::uint32_t a = static_cast<std::uint32_t>(platform::load_le64(p)) ^ reg;
    reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][p[4]] ^
          t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
          t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
    p += 16;
    n -= 16;
  }
  if (n >= 8) {
    reg = crc32_register_step8(reg, platform::load_le64(p));
    p += 8;
    n -= 8;
  }
  while (n-- > 0) reg = crc32_register_step1(reg, *p++);
  return reg;
}

#ifdef KORAL_CRC32_FOLD

namespace {

// x^k mod P(x) for the reflected generator, bit-reflected, for folding 512,
// 128 and 64 bits forward, and the Barrett pair (P(x) and floor(x^64 / P(x))).
// A wrong one shows at once in the tests that hold the fold against the
// tables and zlib over every length.
constexpr std::uint64_t kFold512Low = 0x154442BD4;
constexpr std::uint64_t kFold512High = 0x1C6E41596;
constexpr std::uint64_t kFold128Low = 0x1751997D0;
constexpr std::uint64_t kFold128High = 0x0CCAA009E;
constexpr std::uint64_t kFold64 = 0x163CD6124;
constexpr std::uint64_t kPolynomial = 0x1DB710641;
constexpr std::uint64_t kBarrett = 0x1F7011641;

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i acc, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(acc, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(acc, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds whole 16-byte blocks (at least four of them); the caller runs the
// tail through the tables.
__attribute__((target("pclmul,sse2"))) std::uint32_t fold_blocks(std::uint32_t reg, const std::uint8_t* p,
                                                                  std::size_t blocks) {
  auto load = [&p] {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    p += 16;
    return v;
  };
  __m128i x0 = _mm_xor_si128(load(), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = load();
  __m128i x2 = load();
  __m128i x3 = load();
  blocks -= 4;

  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  for (; blocks >= 4; blocks -= 4) {
    x0 = fold(x0, by512, load());
    x1 = fold(x1, by512, load());
    x2 = fold(x2, by512, load());
    x3 = fold(x3, by512, load());
  }

  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x = fold(x0, by128, x1);
  x = fold(x, by128, x2);
  x = fold(x, by128, x3);
  for (; blocks > 0; --blocks) x = fold(x, by128, load());

  // 128 bits to 96: the low half times x^64 mod P, added to the high half.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, by128, 0x10), _mm_srli_si128(x, 8));
  // 96 to 64: the low 32 bits times x^32 mod P.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), by64, 0x00), _mm_srli_si128(x, 4));
  // Barrett reduction of the remaining 64 bits to the 32-bit remainder.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPolynomial));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, mask32), barrett, 0x00);
  x = _mm_xor_si128(x, q);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

}  // namespace

bool crc32_fold_available() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return available;
}

std::uint32_t crc32_register_fold(std::uint32_t reg, std::span<const std::uint8_t> data) {
  const std::size_t blocks = data.size() / 16;
  if (blocks < 4) return crc32_register_table(reg, data);
  reg = fold_blocks(reg, data.data(), blocks);
  return crc32_register_table(reg, data.subspan(blocks * 16));
}

#else

bool crc32_fold_available() { return false; }

std::uint32_t crc32_register_fold(std::uint32_t reg, std::span<const std::uint8_t> data) {
  return crc32_register_table(reg, data);
}

#endif

std::uint32_t crc32_register(std::uint32_t reg, std::span<const std::uint8_t> data) {
  if (data.size() >= kFoldMinimum && crc32_fold_available()) return crc32_register_fold(reg, data);
  return crc32_register_table(reg, data);
}

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t previous) {
  return ~crc32_register(~previous, data);
}

}  // namespace core
