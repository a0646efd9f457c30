/*
 * Routes each register access to the device whose window holds the address, keeping windows in a
 * map ordered by base and caching the last window found so repeated accesses to one card skip the
 * search. Reads of unclaimed addresses return all ones and writes to them are dropped.
 */
#include "platform/bus/io_bus.h"

#include <algorithm>

namespace platform {

bool IoBus::attach(std::uint64_t base, std::uint32_t length, IoDevice& device) {
  if (length == 0) return false;
  // The first window at or after base must start at or past the new window's end, and the one
  // before must end by base: with 0x300 length 64 held, 0x33F is refused because 0x340 > 0x33F.
  auto next = windows_.lower_bound(base);
  if (next != windows_.end() && next->first < base + length) return false;
  if (next != windows_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second.length > base) return false;
  }
  windows_.emplace(base, Window{length, &device});
  return true;
}

void IoBus::detach(std::uint64_t base) {
  windows_.erase(base);
  // Clears the cache so a removed card's window can no longer answer from it.
  last_ = Window{0, nullptr};
}

IoDevice* IoBus::find(std::uint64_t address, std::uint32_t& offset) {
  ++accesses_;
  // Unsigned subtraction wraps for addresses below the cached base, so one comparison bounds both
  // ends.
  if (last_.device && address - last_base_ < last_.length) {
    offset = static_cast<std::uint32_t>(address - last_base_);
    return last_.device;
  }
  auto it = windows_.upper_bound(address);
  if (it == windows_.begin()) return nullptr;
  --it;
  if (address - it->first >= it->second.length) return nullptr;
  last_base_ = it->first;
  last_ = it->second;
  offset = static_cast<std::uint32_t>(address - it->first);
  return it->second.device;
}

std::uint16_t IoBus::read_ushort(std::uint64_t address) {
  std::uint32_t offset = 0;
  IoDevice* d = find(address, offset);
  return d ? d->read16(offset) : 0xFFFF;
}

void IoBus::write_ushort(std::uint64_t address, std::uint16_t value) {
  std::uint32_t offset = 0;
  if (IoDevice* d = find(address, offset)) d->write16(offset, value);
}

std::uint8_t IoBus::read_uchar(std::uint64_t address) {
  std::uint32_t offset = 0;
  IoDevice* d = find(address, offset);
  return d ? d->read8(offset) : 0xFF;
}

void IoBus::write_uchar(std::uint64_t address, std::uint8_t value) {
  std::uint32_t offset = 0;
  if (IoDevice* d = find(address, offset)) d->write8(offset, value);
}

void IoBus::read_ushort_string(std::uint64_t address, std::uint16_t* words, std::size_t count) {
  if (count == 0) return;
  std::uint32_t offset = 0;
  IoDevice* d = find(address, offset);
  // find counted the first word and the rest add count - 1, so a 4-word string counts 4.
  accesses_ += count - 1;
  if (d) {
    d->read16_string(offset, words, count);
  } else {
    std::fill(words, words + count, std::uint16_t{0xFFFF});
  }
}

void IoBus::write_ushort_string(std::uint64_t address, const std::uint16_t* words, std::size_t count) {
  if (count == 0) return;
  std::uint32_t offset = 0;
  IoDevice* d = find(address, offset);
  accesses_ += count - 1;
  if (d) d->write16_string(offset, words, count);
}

}  // namespace platform
