#pragma once
// The IV the driver puts on the frames it encrypts. An IV is kept for a few
// frames (the repeat factor of the WEPFactor setting) so that the key
// schedule cache can serve them; then the 24-bit IV moves on by one.

#include <array>
#include <cstdint>

namespace core {

// The repeat factor for the WEPFactor keyword value (0-3; higher bits ignored).
std::uint16_t iv_repeat_factor(std::uint16_t wep_factor);

class IvSequence {
 public:
  // `start` seeds the counter (the adapter takes something that differs
  // between adapters and starts). The first IV is the one the start value
  // spells, so frames from different starts do not all begin on one IV.
  IvSequence(std::uint32_t start, std::uint16_t repeat_factor);
  // Until the adapter takes its start value: counter 0, a new IV every second frame.
  IvSequence() : IvSequence(0, 1) {}

  // The IV for the next frame: every repeat_factor + 1 frames a new one.
  std::array<std::uint8_t, 3> next_frame();

  std::array<std::uint8_t, 3> current() const { return iv_; }
  void set_repeat_factor(std::uint16_t factor) { repeat_factor_ = factor; }

 private:
  void spell_counter();

  std::uint32_t counter_;
  std::uint16_t frames_ = 0;
  std::uint16_t repeat_factor_;
  std::array<std::uint8_t, 3> iv_{};
};

}  // namespace core
