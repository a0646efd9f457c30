#include "drivers/core/wep/rc4.h"

#include <cassert>
#include <numeric>

namespace core {

Rc4State rc4_schedule(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
  const std::size_t key_length = head.size() + tail.size();
  assert(key_length > 0);
  Rc4State st;
  std::iota(st.s.begin(), st.s.end(), 0u);
  std::uint32_t j = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t key_byte = k < head.size() ? head[k] : tail[k - head.size()];
    if (++k == key_length) k = 0;
    j = (j + st.s[i] + key_byte) & 0xFF;
    std::swap(st.s[i], st.s[j]);
  }
  return st;
}

Rc4State rc4_schedule(std::span<const std::uint8_t> key) { return rc4_schedule(key, {}); }

void rc4_apply(Rc4State& state, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  assert(out.size() >= in.size());
  Rc4Stream(state).apply(in.data(), out.data(), in.size());
}

}  // namespace core
