#pragma once
// The USB face of the substitute MAC controller: the device on the USB bus.
// Messages arriving on the bulk OUT endpoint become firmware operations, and
// each is answered on the bulk IN endpoint; frames and information frames the
// firmware holds go out on the same endpoint after any waiting answer. The
// interrupt endpoint exists in the configuration and never sends anything.
//
// Device time is the front-end's own: a command runs until the firmware
// finishes it (or, for one that never finishes, until kCommandPatience has
// passed, and then goes unanswered), so runs are repeatable whatever the
// host's clock does.
//
// Called by the bus under its device lock; see UsbAdapter for the owner.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/usb/usb_bus.h"
#include "sim/mac/mac_firmware.h"

namespace sim {

class MacUsbFrontEnd final : public platform::UsbFunction {
 public:
  static constexpr std::uint8_t kBulkIn = 0x81;
  static constexpr std::uint8_t kBulkOut = 0x02;
  static constexpr std::uint8_t kInterrupt = 0x83;
  static constexpr platform::Duration kCommandPatience{2'000'000};

  explicit MacUsbFrontEnd(MacFirmware& firmware);

  platform::TimePoint now() const { return device_time_; }

  std::vector<std::uint8_t> configuration_descriptor() const override;
  std::uint32_t receive(std::uint8_t endpoint, std::span<const std::uint8_t> data) override;
  std::optional<std::vector<std::uint8_t>> send(std::uint8_t endpoint) override;

  // ---- fault injection
  // The configuration the device reports (two interfaces, a missing pipe...).
  void set_configuration(platform::UsbConfigurationDescriptor c) { configuration_ = std::move(c); }
  // Sees every answer before it is queued: it may rewrite it (wrong type,
  // failing status, cut short, made longer) or empty it (never sent).
  std::function<void(std::vector<std::uint8_t>&)> on_answer;
  // Queues any message for the host, whatever its content.
  void inject(std::vector<std::uint8_t> message) { to_host_.push_back(std::move(message)); }

  // ---- inspection: every OUT transfer as it arrived, padding included
  const std::deque<std::vector<std::uint8_t>>& received() const { return received_; }
  std::uint64_t ignored() const { return ignored_; }

 private:
  void answer(std::vector<std::uint8_t> message);
  // Runs a command to its end; the status and responses, or nullopt when it
  // never finishes (or could not be issued).
  std::optional<std::array<std::uint16_t, 4>> run_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                                          std::uint16_t p2);
  void handle(std::span<const std::uint8_t> m);
  void handle_frame(std::span<const std::uint8_t> m);
  void handle_write_record(std::span<const std::uint8_t> m);
  void handle_read_record(std::span<const std::uint8_t> m);
  void handle_write_memory(std::span<const std::uint8_t> m);
  void handle_read_memory(std::span<const std::uint8_t> m);
  std::optional<std::vector<std::uint8_t>> next_from_firmware();

  MacFirmware& firmware_;
  platform::TimePoint device_time_{0};
  platform::UsbConfigurationDescriptor configuration_;
  std::deque<std::vector<std::uint8_t>> to_host_;
  std::deque<std::vector<std::uint8_t>> received_;
  std::uint64_t ignored_ = 0;
};

}  // namespace sim
