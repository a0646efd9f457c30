#pragma once
// WEP as the simulated radios apply it to a frame body: the station's
// firmware, and the access points and peers on the air. One schedule cache
// serves them all, so a key used again costs no new key schedule.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "drivers/core/wep/rc4_schedule_cache.h"

namespace sim {

// Keys of 5 or 13 bytes; an empty key is not installed.
using WepKeyList = std::array<std::vector<std::uint8_t>, 4>;

class FrameCipher {
 public:
  // The plaintext of a sealed body, opened with the key its key id names;
  // nothing when that key is missing or the check value does not hold.
  std::optional<std::vector<std::uint8_t>> open(const WepKeyList& keys, std::span<const std::uint8_t> body);
  // `plaintext` sealed with `key` under the next IV of `iv`.
  std::vector<std::uint8_t> seal(const std::vector<std::uint8_t>& key, std::uint8_t key_index, std::uint32_t& iv,
                                 std::span<const std::uint8_t> plaintext);

 private:
  core::Rc4ScheduleCache cache_;
};

}  // namespace sim
