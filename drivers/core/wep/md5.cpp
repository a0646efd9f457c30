#include "drivers/core/wep/md5.h"

#include <algorithm>
#include <bit>

#include "platform/bytes/byte_order.h"

namespace core {
namespace {

// Per-step shift amounts and sine-derived constants of the four rounds.
constexpr std::array<std::uint8_t, 64> shifts = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::array<std::uint32_t, 64> sines = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

}  // namespace

void Md5::compress(const std::uint8_t* block) {
  std::array<std::uint32_t, 16> m;
  for (std::size_t k = 0; k < 16; ++k) m[k] = platform::get_le32(std::span(block, 64), 4 * k);

  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (std::size_t step = 0; step < 64; ++step) {
    std::uint32_t f;
    std::size_t word;
    switch (step / 16) {
      case 0: f = (b & c) | (~b & d); word = step; break;
      case 1: f = (d & b) | (~d & c); word = (5 * step + 1) % 16; break;
      case 2: f = b ^ c ^ d; word = (3 * step + 5) % 16; break;
      default: f = c ^ (b | ~d); word = (7 * step) % 16; break;
    }
    const std::uint32_t rotated = std::rotl(a + f + sines[step] + m[word], shifts[step]);
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::update(std::span<const std::uint8_t> data) {
  total_bytes_ += data.size();
  if (pending_bytes_ > 0) {
    const std::size_t take = std::min(data.size(), pending_.size() - pending_bytes_);
    std::copy_n(data.begin(), take, pending_.begin() + pending_bytes_);
    pending_bytes_ += take;
    data = data.subspan(take);
    if (pending_bytes_ < pending_.size()) return;
    compress(pending_.data());
    pending_bytes_ = 0;
  }
  while (data.size() >= 64) {
    compress(data.data());
    data = data.subspan(64);
  }
  std::copy(data.begin(), data.end(), pending_.begin());
  pending_bytes_ = data.size();
}

Md5Digest Md5::finish() {
  const std::uint64_t bit_length = total_bytes_ * 8;
  std::array<std::uint8_t, 72> padding{};
  padding[0] = 0x80;
  // Pad to 56 mod 64, leaving room for the 8-byte length.
  const std::size_t pad = (pending_bytes_ < 56 ? 56 : 120) - pending_bytes_;
  platform::put_le32(padding, pad, static_cast<std::uint32_t>(bit_length));
  platform::put_le32(padding, pad + 4, static_cast<std::uint32_t>(bit_length >> 32));
  update(std::span(padding).first(pad + 8));

  Md5Digest digest;
  for (std::size_t k = 0; k < 4; ++k) platform::put_le32(digest, 4 * k, state_[k]);
  *this = Md5{};
  return digest;
}

Md5Digest md5(std::span<const std::uint8_t> data) {
  Md5 h;
  h.update(data);
  return h.finish();
}

}  // namespace core
