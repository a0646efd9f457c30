#pragma once
// A packet as a protocol builds one for Send: the frame's bytes spread over
// a chain of buffers of the lengths it likes, each in storage of its own, at
// an odd address when asked (a protocol's headers rarely sit aligned). The
// packet stays where it is for as long as the miniport holds it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ndis/ndis.h"

namespace platform {

class StackPacket {
 public:
  // `split` gives the lengths of the first buffers; what is left of `frame`
  // goes into one last buffer. No split: one buffer.
  explicit StackPacket(std::span<const std::uint8_t> frame, std::span<const std::size_t> split = {},
                       bool odd_addresses = false);
  StackPacket(const StackPacket&) = delete;
  StackPacket& operator=(const StackPacket&) = delete;

  NdisPacket* get() { return &packet_; }
  const NdisPacket* get() const { return &packet_; }
  std::size_t buffer_count() const { return buffers_.size(); }
  // The frame as the chain holds it.
  std::vector<std::uint8_t> bytes() const;

 private:
  std::vector<std::vector<std::uint8_t>> storage_;
  std::vector<NdisPacket::Buffer> buffers_;
  NdisPacket packet_;
};

}  // namespace platform
