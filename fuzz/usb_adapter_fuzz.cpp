// A whole simulated USB adapter under KORALUSB whose device says what the
// input says: besides its own answers it sends messages of any type, length
// and content, and it mangles the answers it gives (another answer's type, a
// failing status, cut short, made longer), while information requests
// with any identifier, length and content arrive, the one-second tick runs
// and the adapter may be pulled out.
//
// The driver never claims more bytes than a buffer holds and never writes
// past it, and every request it pends ends.

#include <algorithm>
#include <vector>

#include "drivers/core/requests/oids.h"
#include "drivers/usb/usb_messages.h"
#include "fuzz/fuzz_input.h"
#include "sim/adapter/simulated_adapter.h"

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
  sim::AdapterHost system{loop, sim::AdapterBus::Usb};
  sim::SimulatedAdapter adapter{system};
  sim::UsbAdapter& device = *adapter.usb_device();
  require(system.load_driver() == NDIS_STATUS_SUCCESS, "the driver loads");
  platform::KeywordStore keywords;
  keywords.set("SSID", "fuzz");
  require(adapter.initialize(keywords).status == NDIS_STATUS_SUCCESS, "the adapter initialises");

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
        std::vector<std::uint8_t> buffer(length + kGuard, kGuardByte);
        std::copy_n(content.begin(), length, buffer.begin());
        void* pointer = (length == 0 && (what & 64)) ? nullptr : buffer.data();
        // A request the driver pends is waited for: its completion is the
        // answer, and the buffer is written until then.
        const auto r = adapter.request(as_set, oid, pointer, length);
        require(adapter.running(), "a pended request ends (the adapter is halted when one does not)");
        if (r.status == NDIS_STATUS_SUCCESS) require(r.done <= length, "done within the buffer");
        require(std::all_of(buffer.end() - kGuard, buffer.end(), [](std::uint8_t b) { return b == kGuardByte; }),
                "nothing written past the buffer");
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
            // The one-second tick; the bus is settled after, not every
            // millisecond, so that a run stays short.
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
    adapter.settle();
  }
  adapter.halt();
  adapter.settle();
  return 0;
}
