#pragma once
// RC4 stream cipher: the key schedule and the key stream. WEP keys every frame
// afresh (IV + secret key), so the schedule is kept apart from the stream to
// let a cache hand out ready schedules.

#include <array>
#include <cstdint>
#include <cstddef>
#include <span>

#include "platform/bytes/byte_order.h"

namespace core {

// The permutation holds the byte values 0-255 in 32-bit cells: the stream
// loop then reads and writes whole words, which measured about a quarter
// faster than byte cells on the hardware we run on.
struct Rc4State {
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  std::array<std::uint32_t, 256> s{};
};

// Key stream generator over a state, for loops that interleave the stream
// with other work on the same bytes. Writes i and j back when destroyed.
class Rc4Stream {
 public:
  explicit Rc4Stream(Rc4State& state) : state_(state), s_(state.s.data()), i_(state.i), j_(state.j) {}
  ~Rc4Stream() {
    state_.i = static_cast<std::uint8_t>(i_);
    state_.j = static_cast<std::uint8_t>(j_);
  }
  Rc4Stream(const Rc4Stream&) = delete;
  Rc4Stream& operator=(const Rc4Stream&) = delete;

  std::uint8_t next() {
    i_ = (i_ + 1) & 0xFF;
    const unsigned si = s_[i_];
    j_ = (j_ + si) & 0xFF;
    const unsigned sj = s_[j_];
    s_[i_] = sj;
    s_[j_] = si;
    return static_cast<std::uint8_t>(s_[(si + sj) & 0xFF]);
  }

  // The next eight bytes of the key stream, the first in the lowest byte.
  // Two steps at a time: the second step's S[i] is read before the first
  // step's swap, and taken from the swap when the swap moved it there, so
  // the read need not wait for the swap's stores (about an eighth faster
  // than eight next()).
  std::uint64_t next8() {
    std::uint64_t out = 0;
    for (int shift = 0; shift < 64; shift += 16) {
      const unsigned i1 = (i_ + 1) & 0xFF;
      const unsigned i2 = (i_ + 2) & 0xFF;
      const unsigned a = s_[i1];
      unsigned b = s_[i2];
      j_ = (j_ + a) & 0xFF;
      const unsigned x = s_[j_];
      s_[i1] = x;
      s_[j_] = a;
      const std::uint64_t k1 = s_[(a + x) & 0xFF] & 0xFF;
      b = j_ == i2 ? a : b;
      j_ = (j_ + b) & 0xFF;
      const unsigned y = s_[j_];
      s_[i2] = y;
      s_[j_] = b;
      const std::uint64_t k2 = s_[(b + y) & 0xFF] & 0xFF;
      out |= (k1 | k2 << 8) << shift;
      i_ = i2;
    }
    return out;
  }

  // XORs the next n key stream bytes into `in`, writing to `out` (which may
  // be `in`).
  void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    for (; n >= 8; n -= 8, in += 8, out += 8) platform::store_le64(out, platform::load_le64(in) ^ next8());
    for (; n > 0; --n) *out++ = static_cast<std::uint8_t>(*in++ ^ next());
  }

 private:
  Rc4State& state_;
  std::uint32_t* s_;
  unsigned i_;
  unsigned j_;
};

// The key schedule; `key` must not be empty. Leaves i = j = 0.
Rc4State rc4_schedule(std::span<const std::uint8_t> key);

// Same, for a key given in two pieces (WEP: the 3 IV bytes, then the secret),
// so that callers need not join them first.
Rc4State rc4_schedule(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);

// XORs the next in.size() key stream bytes into `in`, writing to `out`
// (out.size() >= in.size(); in and out may be the same bytes).
void rc4_apply(Rc4State& state, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

inline void rc4_apply(Rc4State& state, std::span<std::uint8_t> data) { rc4_apply(state, data, data); }

}  // namespace core
