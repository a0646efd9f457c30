#include "drivers/core/wep/iv_sequence.h"

namespace core {

std::uint16_t iv_repeat_factor(std::uint16_t wep_factor) {
  static constexpr std::array<std::uint16_t, 4> factors = {1, 10, 50, 100};
  return factors[wep_factor & 3];
}

IvSequence::IvSequence(std::uint32_t start, std::uint16_t repeat_factor)
    : counter_(start), repeat_factor_(repeat_factor) {
  spell_counter();
}

std::array<std::uint8_t, 3> IvSequence::next_frame() {
  if (frames_ >= repeat_factor_) {
    frames_ = 0;
    ++counter_;
    spell_counter();
  } else {
    ++frames_;
  }
  return iv_;
}

void IvSequence::spell_counter() {
  iv_ = {static_cast<std::uint8_t>(counter_ >> 16), static_cast<std::uint8_t>(counter_ >> 8),
         static_cast<std::uint8_t>(counter_)};
}

}  // namespace core
