#pragma once
// What every fuzz target shares: a reader that cuts the fuzzer's bytes into
// the pieces a target feeds (numbers, lengths, byte runs), and the check that
// stops the run when a promise of the code under test is broken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace koral_fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  bool empty() const { return rest_.empty(); }
  std::size_t size() const { return rest_.size(); }

  std::uint8_t u8() {
    if (rest_.empty()) return 0;
    const std::uint8_t v = rest_[0];
    rest_ = rest_.subspan(1);
    return v;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }

  // Up to `n` bytes (fewer when the input runs out).
  std::span<const std::uint8_t> bytes(std::size_t n) {
    n = std::min(n, rest_.size());
    const auto out = rest_.first(n);
    rest_ = rest_.subspan(n);
    return out;
  }
  // A piece whose length comes first as one or two bytes.
  std::vector<std::uint8_t> piece(std::size_t max) {
    std::size_t n = u8();
    if (n == 0xFF) n = u16();
    const auto b = bytes(std::min(n, max));
    return {b.begin(), b.end()};
  }
  std::span<const std::uint8_t> remaining() {
    const auto out = rest_;
    rest_ = {};
    return out;
  }
  std::string_view text(std::span<const std::uint8_t> b) const {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// A broken promise: say which and stop, so that the fuzzer keeps the input.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}
inline void require(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace koral_fuzz
