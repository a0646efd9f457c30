#include "platform/ndis/stack_packet.h"

#include <algorithm>

namespace platform {

StackPacket::StackPacket(std::span<const std::uint8_t> frame, std::span<const std::size_t> split, bool odd_addresses) {
  std::vector<std::size_t> lengths;
  std::size_t taken = 0;
  for (std::size_t n : split) {
    n = std::min(n, frame.size() - taken);
    lengths.push_back(n);
    taken += n;
  }
  if (taken < frame.size() || lengths.empty()) lengths.push_back(frame.size() - taken);

  // Storage is aligned by the allocator; one spare byte in front moves a
  // buffer to an odd address.
  const std::size_t skew = odd_addresses ? 1 : 0;
  std::size_t at = 0;
  for (std::size_t n : lengths) {
    std::vector<std::uint8_t>& s = storage_.emplace_back(n + skew + 1, 0);
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), n, s.begin() + static_cast<std::ptrdiff_t>(skew));
    at += n;
  }
  for (std::size_t i = 0; i < lengths.size(); ++i) buffers_.push_back({storage_[i].data() + skew, lengths[i]});
  packet_.buffers = buffers_.data();
  packet_.buffer_count = buffers_.size();
}

std::vector<std::uint8_t> StackPacket::bytes() const {
  std::vector<std::uint8_t> out;
  for (const auto& b : buffers_) out.insert(out.end(), b.data, b.data + b.length);
  return out;
}

}  // namespace platform
