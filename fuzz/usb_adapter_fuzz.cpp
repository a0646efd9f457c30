// A whole simulated USB adapter under KORALUSB whose device says what the
// input says: besides its own answers it sends messages of any type, length
// and content, and it mangles the answers it gives (another answer's type, a
// failing status, cut short, made longer), while information requests
// with any identifier, length and content arrive, the one-second tick runs
// and the adapter may be pulled out.
//
// The driver never claims more bytes than a buffer holds and never writes
// past it, and every request it pends ends exactly once by the halt.

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "drivers/core/requests/oids.h"
#include "drivers/usb/koralusb.h"
#include "drivers/usb/usb_messages.h"
#include "fuzz/fuzz_input.h"
#include "platform/ndis/ndis_host.h"
#include "platform/usb/usb_bus.h"
#include "sim/mac/usb_adapter.h"

using koral_fuzz::require;

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;

// How the device spoils its next answers.
struct Mangle {
  int left = 0;
  std::uint8_t how = 0;
  std::uint16_t value = 0;
  std::vector<std::uint8_t> extra;

  void operator()(std::vector<std::uint8_t>& m) {
    if (left <= 0) return;
    --left;
    switch (how % 4) {
      case 0: {  // another answer's type
        const std::uint16_t type = static_cast<std::uint16_t>(usb_msg::type::kCommandAnswer + value % 5);
        if (m.size() >= 2) {
          m[0] = static_cast<std::uint8_t>(type);
          m[1] = static_cast<std::uint8_t>(type >> 8);
        }
        break;
      }
      case 1:  // a failing status word
        if (m.size() >= 4) m[3] = static_cast<std::uint8_t>(m[3] | (value & 0x7F) | 1);
        break;
      // Each stays an answer: one that never comes keeps a waiting caller
      // waiting in real time, and is for the transport's own tests.
      case 2:  // cut short
        m.resize(std::min<std::size_t>(m.size(), 3 + value % 13));
        break;
      case 3:  // longer, with other words in place
        m.insert(m.end(), extra.begin(), extra.end());
        if (m.size() >= 4) m[2] = static_cast<std::uint8_t>(value);
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  platform::VirtualLoop loop;
  platform::IoBus io{loop};
  platform::UsbBus bus;
  sim::UsbAdapter device{bus};
  platform::NdisHost host{loop, io};
  device.insert();
  require(host.load_driver(usb::DriverEntry) == NDIS_STATUS_SUCCESS, "the driver loads");
  platform::AdapterConfig config;
  config.keywords.set("SSID", "fuzz");
  config.resources.reset();
  config.usb_device = &bus;
  const auto init = host.initialize_adapter(std::move(config));
  require(init.status == NDIS_STATUS_SUCCESS, "the adapter initialises");
  const auto settle = [&] {
    bus.settle();
    loop.run_for(platform::Duration::zero());
  };
  settle();

  // Buffers of pended requests live until the end, as their owner's would.
  std::deque<std::vector<std::uint8_t>> buffers;
  std::vector<unsigned> pended_lengths;
  const auto supported = core::supported_oids();
  for (int i = 0; i < 24 && !in.empty(); ++i) {
    const std::uint8_t what = in.u8();
    switch (what % 4) {
      case 0:
      case 1: {
        const bool as_set = what & 4;
        NDIS_OID oid = (what & 8) ? in.u32() : supported[in.u8() % supported.size()];
        if (what & 16) oid = (oid & 0xFFFFFF00u) | in.u8();  // a neighbour of a known one
        const std::vector<std::uint8_t> content = in.piece(1200);
        const unsigned length = (what & 32) ? std::min<unsigned>(in.u16(), content.size()) : content.size();
        std::vector<std::uint8_t>& buffer = buffers.emplace_back(length + kGuard, kGuardByte);
        std::copy_n(content.begin(), length, buffer.begin());
        void* pointer = (length == 0 && (what & 64)) ? nullptr : buffer.data();
        // As the system does, no request goes down while one is pending.
        if (host.reports(init.id).request_completions.total() < pended_lengths.size()) break;
        const auto r = as_set ? host.set_information(init.id, oid, pointer, length)
                              : host.query_information(init.id, oid, pointer, length);
        if (r.status == NDIS_STATUS_SUCCESS) require(r.done <= length, "done within the buffer");
        if (r.status == NDIS_STATUS_PENDING) pended_lengths.push_back(length);
        break;
      }
      case 2: {
        // A message from the device, whatever its first word.
        const std::uint16_t first = (what & 4) ? static_cast<std::uint16_t>(0x8000 + in.u8() % 6) : in.u16();
        std::vector<std::uint8_t> m{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8)};
        const auto body = in.piece(3100);
        m.insert(m.end(), body.begin(), body.end());
        device.with_firmware([&m](sim::MacFirmware&, sim::MacUsbFrontEnd& f) { f.inject(std::move(m)); });
        break;
      }
      default: {
        switch ((what >> 2) % 4) {
          case 0:
          case 1: {
            Mangle mangle;
            mangle.left = 1 + in.u8() % 4;
            mangle.how = in.u8();
            mangle.value = in.u16();
            mangle.extra = in.piece(64);
            device.with_firmware([&mangle](sim::MacFirmware&, sim::MacUsbFrontEnd& f) {
              f.on_answer = std::move(mangle);
            });
            break;
          }
          case 2:
            loop.run_for(std::chrono::milliseconds(1100));
            break;
          case 3:
            if (device.inserted()) {
              device.remove();
            } else {
              device.insert();
            }
            break;
        }
        break;
      }
    }
    settle();
  }
  host.halt(init.id);
  settle();
  // One at a time, so they end in the order they were pended.
  const auto& completions = host.reports(init.id).request_completions;
  require(completions.total() == pended_lengths.size(), "every pended request ends exactly once");
  std::size_t i = 0;
  for (const auto& c : completions) {
    if (c.status == NDIS_STATUS_SUCCESS) require(c.done <= pended_lengths[i], "done within the pended buffer");
    ++i;
  }
  for (const auto& b : buffers) {
    require(std::all_of(b.end() - kGuard, b.end(), [](std::uint8_t x) { return x == kGuardByte; }),
            "nothing written past a buffer");
  }
  return 0;
}
