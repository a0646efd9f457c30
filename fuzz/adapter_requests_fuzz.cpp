// A whole simulated PC Card adapter under KORALNDS, sent information requests
// with any identifier (mostly ones it supports), any buffer length and any
// content, queries and sets mixed, the loop running in between. The driver
// never claims more bytes than the buffer holds and never writes past it.

#include <algorithm>
#include <vector>

#include "drivers/core/requests/oids.h"
#include "fuzz/fuzz_input.h"
#include "sim/adapter/simulated_adapter.h"

using koral_fuzz::require;

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, sim::AdapterBus::PcCard};
  sim::SimulatedAdapter device{system};
  require(device.inserted(), "the card goes in");
  require(system.load_driver() == NDIS_STATUS_SUCCESS, "the driver loads");
  platform::KeywordStore keywords;
  keywords.set("SSID", "fuzz");
  require(device.initialize(keywords).status == NDIS_STATUS_SUCCESS, "the adapter initialises");

  const auto supported = core::supported_oids();
  for (int i = 0; i < 24 && !in.empty(); ++i) {
    const std::uint8_t how = in.u8();
    const bool as_set = how & 1;
    NDIS_OID oid = (how & 2) ? in.u32() : supported[in.u8() % supported.size()];
    if (how & 4) oid = (oid & 0xFFFFFF00u) | in.u8();  // a neighbour of a known one
    const std::vector<std::uint8_t> content = in.piece(1200);
    // A claimed length may be shorter than the content given, never longer
    // than the buffer: the guard bytes behind it must stay as they are.
    const unsigned length = (how & 8) ? std::min<unsigned>(in.u16(), content.size()) : content.size();
    std::vector<std::uint8_t> buffer(length + kGuard, kGuardByte);
    std::copy_n(content.begin(), length, buffer.begin());
    void* pointer = (length == 0 && (how & 16)) ? nullptr : buffer.data();
    const auto r = device.request(as_set, oid, pointer, length);
    if (r.status == NDIS_STATUS_SUCCESS) require(r.done <= length, "done within the buffer");
    require(std::all_of(buffer.end() - kGuard, buffer.end(), [](std::uint8_t b) { return b == kGuardByte; }),
            "nothing written past the buffer");
    if (how & 32) device.run_for(std::chrono::milliseconds(1100));
  }
  device.halt();
  return 0;
}
