/*
 * Turns I/O bus accesses into the register behaviour of the substitute MAC controller. Each access
 * first goes through register_at, which maps a bus offset to a register index or rejects it;
 * read_register and write_register then either act on state kept here (parameter latches, the two
 * buffer access paths, the auxiliary port) or forward to MacFirmware. Byte and string accesses to
 * the two data registers skip the word dispatch and move bytes of the selected buffer at the
 * path's position, advancing it as they go. The auxiliary port reaches adapter memory only after
 * the parameter latches hold the keys and an enable request has waited out its transition time on
 * the clock.
 */
#include "sim/mac/mac_register_front_end.h"

#include <bit>
#include <span>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "platform/bytes/byte_order.h"

namespace sim {

namespace reg = core::reg;

MacRegisterFrontEnd::MacRegisterFrontEnd(MacFirmware& firmware, Clock clock, Mapping mapping)
    : firmware_(firmware), clock_(std::move(clock)), mapping_(mapping) {}

std::uint32_t MacRegisterFrontEnd::span() const {
  return mapping_ == Mapping::Memory ? reg::kPciSpan : reg::kPortSpan;
}

// In the Memory mapping every register sits at twice its offset, so an access must be 4-aligned
// and is halved: bus offset 0x1C reaches register 0x0E, while 0x1E reaches none. After that, odd
// offsets and offsets past the port span give -1.
int MacRegisterFrontEnd::register_at(std::uint32_t offset) const {
  if (mapping_ == Mapping::Memory) {
    if (offset % 4 != 0) return -1;
    offset /= 2;
  }
  if (offset % 2 != 0 || offset >= reg::kPortSpan) return -1;
  return static_cast<int>(offset);
}

int MacRegisterFrontEnd::path_of_data(std::uint16_t r) {
  if (r == reg::kData0) return 0;
  if (r == reg::kData1) return 1;
  return -1;
}

std::uint16_t MacRegisterFrontEnd::read16(std::uint32_t offset) {
  const int r = register_at(offset);
  // A removed card or an unmapped offset reads all ones, as an empty bus would.
  if (removed_ || r < 0) return 0xFFFF;
  const auto at = static_cast<std::uint16_t>(r);
  // reads_, writes_ and latched_ are indexed by register offset / 2, the same numbering the
  // inspection accessors use.
  ++reads_[at / 2];
  return read_register(at);
}

void MacRegisterFrontEnd::write16(std::uint32_t offset, std::uint16_t value) {
  const int r = register_at(offset);
  if (removed_ || r < 0) return;
  const auto at = static_cast<std::uint16_t>(r);
  ++writes_[at / 2];
  // Every word written is latched, so registers without behaviour of their own read back their
  // last written value through the default case of read_register.
  latched_[at / 2] = value;
  write_register(at, value);
}

std::uint8_t MacRegisterFrontEnd::read8(std::uint32_t offset) {
  const int r = register_at(offset);
  if (removed_ || r < 0) return 0xFF;
  const auto at = static_cast<std::uint16_t>(r);
  const int p = path_of_data(at);
  // A byte read of any other register returns the low byte of a full word read, with that read's
  // side effects, such as the auxiliary pointer stepping.
  if (p < 0) return static_cast<std::uint8_t>(read16(offset));
  ++reads_[at / 2];
  Path& path = paths_[static_cast<std::size_t>(p)];
  // Each byte access moves the path on by one, so two byte reads cover the same two buffer bytes
  // as one word read.
  return firmware_.read_byte(path.select, path.position++);
}

void MacRegisterFrontEnd::write8(std::uint32_t offset, std::uint8_t value) {
  const int r = register_at(offset);
  if (removed_ || r < 0) return;
  const auto at = static_cast<std::uint16_t>(r);
  const int p = path_of_data(at);
  // A byte written to any other register becomes a word write with a zero high byte.
  if (p < 0) return write16(offset, value);
  ++writes_[at / 2];
  Path& path = paths_[static_cast<std::size_t>(p)];
  firmware_.write_byte(path.select, path.position++, value);
}

MacRegisterFrontEnd::Path* MacRegisterFrontEnd::data_path_at(std::uint32_t offset) {
  const int r = register_at(offset);
  if (removed_ || r < 0) return nullptr;
  const int p = path_of_data(static_cast<std::uint16_t>(r));
  return p < 0 ? nullptr : &paths_[static_cast<std::size_t>(p)];
}

void MacRegisterFrontEnd::read16_string(std::uint32_t offset, std::uint16_t* words, std::size_t count) {
  Path* path = data_path_at(offset);
  if (!path) return IoDevice::read16_string(offset, words, count);
  // A block of count words counts as count reads of the data register.
  reads_[static_cast<std::size_t>(register_at(offset)) / 2] += count;
  // The words land little-endian in place, as the bytes sit in the buffer.
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(words), count * 2);
  firmware_.read_bytes(path->select, path->position, bytes);
  path->position += static_cast<std::uint32_t>(count * 2);
  // The span aliases the caller's words, so on a big-endian host each word is rebuilt from its
  // little-endian byte pair in place, reading both bytes before overwriting them.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) words[i] = platform::get_le16(bytes, 2 * i);
  }
}

void MacRegisterFrontEnd::write16_string(std::uint32_t offset, const std::uint16_t* words, std::size_t count) {
  Path* path = data_path_at(offset);
  if (!path) return IoDevice::write16_string(offset, words, count);
  const auto r = static_cast<std::size_t>(register_at(offset));
  writes_[r / 2] += count;
  // Only the last word is latched, matching what count separate word writes would leave.
  if (count > 0) latched_[r / 2] = words[count - 1];
  // On a little-endian host the word array already has the buffer's byte order and goes straight
  // through; otherwise it is first copied into a little-endian byte vector.
  if constexpr (std::endian::native == std::endian::little) {
    firmware_.write_bytes(path->select, path->position,
                          std::span(reinterpret_cast<const std::uint8_t*>(words), count * 2));
  } else {
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) platform::put_le16(bytes, 2 * i, words[i]);
    firmware_.write_bytes(path->select, path->position, bytes);
  }
  path->position += static_cast<std::uint32_t>(count * 2);
}

std::uint16_t MacRegisterFrontEnd::read_register(std::uint16_t r) {
  switch (r) {
    // Only the busy bit is reported; busy() lets the firmware catch up with device time first.
    case reg::kCommand: return firmware_.busy() ? core::kCommandBusy : 0;
    case reg::kParam0: return params_[0];
    case reg::kParam1: return params_[1];
    case reg::kParam2: return params_[2];
    case reg::kStatus: return firmware_.status();
    case reg::kResp0: return firmware_.response(0);
    case reg::kResp1: return firmware_.response(1);
    case reg::kResp2: return firmware_.response(2);
    case reg::kInfoBufferId: return firmware_.information_buffer_id();
    case reg::kControl: return aux_control();
    case reg::kSelect0: return paths_[0].select;
    case reg::kSelect1: return paths_[1].select;
    case reg::kOffset0:
    case reg::kOffset1: {
      const Path& path = paths_[r == reg::kOffset0 ? 0 : 1];
      // The busy bit stays set until positioning_time_ has passed since the offset was written, or
      // for as long as the path is stuck: written at t=100 with the default 20, it reads busy
      // until t=120.
      const bool busy = path.stuck || clock_() < path.ready;
      return static_cast<std::uint16_t>((path.offset & 0x7FFF) | (busy ? core::kOffsetBusy : 0));
    }
    case reg::kReceiveBufferId: return firmware_.receive_buffer_id();
    case reg::kAllocationBufferId: return firmware_.allocation_buffer_id();
    case reg::kEventStatus: return firmware_.event_status();
    case reg::kInterruptEnable: return firmware_.interrupt_enable();
    case reg::kData0:
    case reg::kData1: {
      // A data-register word is the two bytes at the path position taken little-endian, so bytes
      // 0x34, 0x12 read as 0x1234, and the position moves on by 2.
      Path& path = paths_[static_cast<std::size_t>(path_of_data(r))];
      std::array<std::uint8_t, 2> two{};
      firmware_.read_bytes(path.select, path.position, two);
      path.position += 2;
      return platform::get_le16(two, 0);
    }
    case reg::kAuxPage: return aux_page_;
    case reg::kAuxOffset: return aux_offset_;
    case reg::kAuxData: {
      // While the port is not enabled this reads 0 and leaves the pointer where it is.
      if (!aux_enabled()) return 0;
      const std::uint16_t value = firmware_.memory_word(aux_pointer_);
      aux_step();
      return value;
    }
    default: return latched_[r / 2];
  }
}

void MacRegisterFrontEnd::write_register(std::uint16_t r, std::uint16_t value) {
  switch (r) {
    // The command takes whatever the parameter latches hold now, so the parameters must be written
    // before the command register.
    case reg::kCommand: firmware_.issue(value, params_[0], params_[1], params_[2]); return;
    case reg::kParam0: params_[0] = value; return;
    case reg::kParam1: params_[1] = value; return;
    case reg::kParam2: params_[2] = value; return;
    case reg::kControl: write_aux_control(value); return;
    case reg::kSelect0: paths_[0].select = value; return;
    case reg::kSelect1: paths_[1].select = value; return;
    case reg::kOffset0:
    case reg::kOffset1: {
      Path& path = paths_[r == reg::kOffset0 ? 0 : 1];
      path.offset = value;
      // Bit 15 of the written value is not part of the position, and each write restarts the
      // positioning time.
      path.position = value & 0x7FFF;
      path.ready = clock_() + positioning_time_;
      return;
    }
    case reg::kInterruptEnable: firmware_.set_interrupt_enable(value); return;
    case reg::kEventAck: firmware_.acknowledge(value); return;
    case reg::kData0:
    case reg::kData1: {
      Path& path = paths_[static_cast<std::size_t>(path_of_data(r))];
      std::array<std::uint8_t, 2> two{};
      platform::put_le16(two, 0, value);
      firmware_.write_bytes(path.select, path.position, two);
      path.position += 2;
      return;
    }
    case reg::kAuxPage:
      aux_page_ = value;
      // The pointer is rebuilt on every page or offset write, so either order of the two writes
      // ends at the same address.
      aux_reposition();
      return;
    case reg::kAuxOffset:
      aux_offset_ = value;
      aux_reposition();
      return;
    case reg::kAuxData:
      if (!aux_enabled()) return;
      firmware_.set_memory_word(aux_pointer_, value);
      aux_step();
      return;
    default: return;  // latched only (PCI set-up and unused registers)
  }
}

// ---- auxiliary port

bool MacRegisterFrontEnd::keys_present() const {
  // The keys are the three parameter latches, so the host writes them to Param0-2 before writing
  // the control register.
  return params_[0] == core::kAuxKey0 && params_[1] == core::kAuxKey1 && params_[2] == core::kAuxKey2;
}

std::uint16_t MacRegisterFrontEnd::aux_control() {
  // Pending transitions finish lazily here, on whichever access next looks at the port.
  if (aux_ == Aux::Enabling && clock_() >= aux_ready_) aux_ = Aux::Enabled;
  if (aux_ == Aux::Disabling && clock_() >= aux_ready_) aux_ = Aux::Disabled;
  switch (aux_) {
    case Aux::Disabled: return 0;
    case Aux::Enabling: return core::kAuxControlEnable;
    case Aux::Enabled: return core::kAuxControlEnabled;
    case Aux::Disabling: return core::kAuxControlDisable;
  }
  return 0;
}

void MacRegisterFrontEnd::write_aux_control(std::uint16_t value) {
  // Without the keys the controller ignores the request, so a stray write
  // cannot open adapter memory.
  if (!keys_present()) return;
  // Enable acts in every state but Enabled, so repeating it while Enabling restarts the wait;
  // Disable acts in every state but Disabled. Any other value is ignored.
  if (value == core::kAuxControlEnable && aux_control() != core::kAuxControlEnabled) {
    aux_ = Aux::Enabling;
    aux_ready_ = clock_() + aux_transition_time_;
  } else if (value == core::kAuxControlDisable && aux_control() != 0) {
    aux_ = Aux::Disabling;
    aux_ready_ = clock_() + aux_transition_time_;
  }
}

bool MacRegisterFrontEnd::aux_enabled() { return aux_control() == core::kAuxControlEnabled; }

void MacRegisterFrontEnd::aux_reposition() {
  // The page supplies the bits above bit 6: page 2 gives base 0x100, to which the masked offset
  // bits are ORed.
  aux_pointer_ = (static_cast<std::uint32_t>(aux_page_) << 7) | (aux_offset_ & core::kAuxOffsetMask);
  if (aux_offset_ & core::kAuxOffsetSecondSpace) aux_pointer_ |= core::kAuxSecondSpace;
}

void MacRegisterFrontEnd::aux_step() {
  // The step adds 2 to the address part only, keeping the second-space bit as it was.
  aux_pointer_ = (aux_pointer_ & core::kAuxSecondSpace) | ((aux_pointer_ & ~core::kAuxSecondSpace) + 2);
}

}  // namespace sim
