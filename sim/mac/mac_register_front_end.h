#pragma once
// The PC Card face of the substitute MAC controller: the 16-bit register bank
// on the I/O bus. It keeps what belongs to the register interface itself
// (parameter latches, the two buffer access paths with their positioning
// time, the auxiliary port and its enable keys) and hands everything else to
// the firmware.
//
// Attach it to an IoBus with span() bytes at the adapter's base. In the
// memory-mapped (PCI) mapping every register sits at twice its offset.

#include <array>
#include <cstdint>

#include "platform/bus/io_bus.h"
#include "sim/mac/mac_firmware.h"

namespace sim {

class MacRegisterFrontEnd final : public platform::IoDevice {
 public:
  enum class Mapping { Ports, Memory };

  MacRegisterFrontEnd(MacFirmware& firmware, Clock clock, Mapping mapping = Mapping::Ports);

  std::uint32_t span() const;

  std::uint16_t read16(std::uint32_t offset) override;
  void write16(std::uint32_t offset, std::uint16_t value) override;
  std::uint8_t read8(std::uint32_t offset) override;
  void write8(std::uint32_t offset, std::uint8_t value) override;
  // Through a data register the words move as one block of the buffer.
  void read16_string(std::uint32_t offset, std::uint16_t* words, std::size_t count) override;
  void write16_string(std::uint32_t offset, const std::uint16_t* words, std::size_t count) override;

  // ---- fault injection
  // A removed card: every register reads 0xFFFF and writes go nowhere.
  void set_removed(bool removed) { removed_ = removed; }
  // The path's offset register keeps its busy bit set.
  void set_path_stuck_busy(int path, bool stuck) { paths_.at(static_cast<std::size_t>(path)).stuck = stuck; }
  void set_positioning_time(platform::Duration d) { positioning_time_ = d; }
  void set_aux_transition_time(platform::Duration d) { aux_transition_time_ = d; }

  // ---- inspection, by register offset (normal-mode numbering)
  std::uint64_t reads(std::uint16_t reg) const { return reads_.at(reg / 2); }
  std::uint64_t writes(std::uint16_t reg) const { return writes_.at(reg / 2); }
  std::uint16_t last_written(std::uint16_t reg) const { return latched_.at(reg / 2); }
  bool aux_enabled();

 private:
  enum class Aux { Disabled, Enabling, Enabled, Disabling };
  struct Path {
    std::uint16_t select = 0;
    std::uint16_t offset = 0;
    std::uint32_t position = 0;
    platform::TimePoint ready{0};
    bool stuck = false;
  };

  // The register an access at `offset` reaches, or -1 for none.
  int register_at(std::uint32_t offset) const;
  std::uint16_t read_register(std::uint16_t reg);
  void write_register(std::uint16_t reg, std::uint16_t value);
  std::uint16_t aux_control();
  void write_aux_control(std::uint16_t value);
  bool keys_present() const;
  void aux_reposition();
  void aux_step();
  static int path_of_data(std::uint16_t reg);
  // The buffer path whose data register `offset` reaches, or nullptr.
  Path* data_path_at(std::uint32_t offset);

  MacFirmware& firmware_;
  Clock clock_;
  Mapping mapping_;
  bool removed_ = false;
  platform::Duration positioning_time_{20};
  platform::Duration aux_transition_time_{50};

  std::array<std::uint16_t, 3> params_{};
  std::array<Path, 2> paths_{};
  Aux aux_ = Aux::Disabled;
  platform::TimePoint aux_ready_{0};
  std::uint16_t aux_page_ = 0;
  std::uint16_t aux_offset_ = 0;
  std::uint32_t aux_pointer_ = 0;

  std::array<std::uint64_t, 32> reads_{};
  std::array<std::uint64_t, 32> writes_{};
  std::array<std::uint16_t, 32> latched_{};
};

}  // namespace sim
