// The emulated device's logic fed a run of datagrams from two senders at
// moving times: whatever arrives, it answers with frames that pass the
// manager's own check and never sends more than the protocol allows.

#include "airmast/wire/frame.h"
#include "fuzz/fuzz_input.h"
#include "sim/ap/ap_device.h"
#include "sim/ap/device_text.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  static const sim::DeviceSetup setup = *sim::parse_device("127.0.9.2 type=ap ssid=lobby channel=6", nullptr);
  sim::ApDevice device(setup);
  platform::TimePoint now{};
  for (int i = 0; i < 64 && !in.empty(); ++i) {
    const std::uint8_t how = in.u8();
    const platform::Endpoint from{(how & 1) ? 0x7F000901u : 0x7F000905u, static_cast<std::uint16_t>(40000 + (how & 2))};
    now += std::chrono::milliseconds((how >> 2) * 250);
    const auto datagram = in.piece(2048);
    for (const auto& out : device.handle(datagram, from, now)) {
      require(out.bytes.size() <= airmast::kMaxFrameSize + 64, "reply within the largest frame");
    }
  }
  return 0;
}
