#pragma once
// The protocol's checksum. Over a frame it equals the Internet checksum
// (RFC 1071) of the frame as it travels, read as big-endian words with the
// checksum field zero, except that a final odd byte is not covered: the
// devices compute it that way, so the manager must too.

#include <cstdint>
#include <span>

namespace airmast {

// The raw algorithm over a buffer read as little-endian 16-bit words: sums in
// blocks of 32 bytes, then of 8 bytes, then single words, folding after each
// block; a last odd byte is left out; the result is the complement. The
// firmware image checksum uses it on the image bytes as they stand.
std::uint16_t message_checksum(std::span<const std::uint8_t> bytes);

// The checksum of a frame as it travels (header and payload in network
// order). Zero when taken over a frame whose checksum field is correct.
std::uint16_t frame_checksum(std::span<const std::uint8_t> frame);

}  // namespace airmast
