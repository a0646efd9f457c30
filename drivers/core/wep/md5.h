#pragma once
// MD5 message digest. The 128-bit WEP key is the digest of a pass phrase
// stretched to 64 bytes, so the driver and the configuration applet carry
// their own MD5 instead of depending on a crypto library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace core {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  void update(std::span<const std::uint8_t> data);
  // Pads, returns the digest and starts over for the next message.
  Md5Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  std::uint64_t total_bytes_ = 0;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_bytes_ = 0;
};

Md5Digest md5(std::span<const std::uint8_t> data);

}  // namespace core
