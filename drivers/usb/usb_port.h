#pragma once
// The USB adapter's side of the MAC core's port: every operation is a
// message on the bulk OUT pipe, and the caller waits for the answer the
// transport matches to it (or for its time limit). Frames go into the
// transport's write buffers. There are no registers, no events to hold back
// (the controller's reports arrive as messages whenever they come) and no
// auxiliary port: adapter memory is reached through the memory messages.

#include "drivers/core/hw/controller_port.h"
#include "drivers/usb/usb_transport.h"

namespace usb {

// The raw command request waits as long as the PC Card's 200000 polls.
inline constexpr int kRawCommandTimeLimit = 2000;

class UsbPort final : public core::ControllerPort {
 public:
  explicit UsbPort(UsbTransport& transport) : transport_(transport) {}

  bool restart() override;
  void events_on() override {}
  bool disable_adapter() override;
  std::uint32_t hold_events() override { return 0; }
  void release_events(std::uint32_t) override {}
  void pause(std::uint32_t) override {}
  bool dump_registers(std::span<std::uint8_t, core::kRegisterDumpBytes>) override { return false; }

  bool command(const core::Command& command) override;
  core::RawCommandResult raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                     std::uint16_t p2) override;
  core::RecordReadResult read_record(std::uint16_t id, std::span<std::uint8_t> buffer) override;
  bool write_record(std::span<const std::uint8_t> record) override;

  bool open_memory() override { return !device_gone(); }
  bool close_memory() override { return !device_gone(); }
  // In pieces of at most what one message carries.
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> data) override;

  bool prepare_transmit() override { return true; }
  bool can_submit() const override { return !device_gone() && transport_.can_send(); }
  core::FrameSubmit submit_frame(std::span<const std::uint8_t> frame) override;

 private:
  // A failed request on a pipe that stopped reading means the device left.
  bool judge(NDIS_STATUS status);

  UsbTransport& transport_;
};

}  // namespace usb
