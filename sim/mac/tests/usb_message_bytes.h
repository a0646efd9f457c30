#pragma once
// USB messages written by hand for the tests of both ends of the USB link
// (the controller's message front-end and the driver's transport).

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace usb_test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian words as bytes, spelt out here rather than taken from the
// code under test.
inline Bytes le(std::initializer_list<std::uint16_t> words) {
  Bytes b;
  for (std::uint16_t w : words) {
    b.push_back(static_cast<std::uint8_t>(w));
    b.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return b;
}

// A message padded to whole 64-byte packets, as the driver sends it.
inline Bytes padded(Bytes b) {
  b.resize((b.size() + 63) / 64 * 64, 0);
  return b;
}

}  // namespace usb_test
