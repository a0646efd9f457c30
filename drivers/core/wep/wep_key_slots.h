#pragma once
// The adapter's four WEP key slots. A slot is 16 bytes: the key (5 or 13
// bytes used) and, in its last byte, whether the key has been installed,
// i.e. written to the controller or set by a utility. Frames are only
// encrypted or decrypted with installed keys.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace core {

inline constexpr std::size_t wep_key_count = 4;
inline constexpr std::size_t wep_max_key_length = 13;

class WepKeySlots {
 public:
  static constexpr std::size_t slot_bytes = 16;
  static constexpr std::size_t installed_byte = 15;

  // Stores the key (at most wep_max_key_length bytes are kept) and marks it installed.
  void install(std::size_t index, std::span<const std::uint8_t> key) {
    store(index, key);
    mark_installed(index);
  }
  // Replaces the key bytes and leaves the slot not installed until the key
  // has reached the controller.
  void store(std::size_t index, std::span<const std::uint8_t> key) {
    auto& slot = slots_.at(index);
    slot.fill(0);
    std::copy_n(key.begin(), std::min(key.size(), wep_max_key_length), slot.begin());
  }
  void mark_installed(std::size_t index) { slots_.at(index)[installed_byte] = 1; }
  bool installed(std::size_t index) const { return index < wep_key_count && slots_[index][installed_byte] != 0; }
  std::span<const std::uint8_t> key(std::size_t index, std::size_t key_length) const {
    return std::span(slots_.at(index)).first(std::min(key_length, wep_max_key_length));
  }
  void clear() { slots_ = {}; }

 private:
  std::array<std::array<std::uint8_t, slot_bytes>, wep_key_count> slots_{};
};

}  // namespace core
