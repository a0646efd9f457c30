// The data path through KORALNDS on the simulated hardware, on the virtual
// clock: an echo request handed to Send goes through the register layer,
// the firmware's buffers and the air to the access point, whose host
// answers; the reply comes back through the receive buffers and the
// driver's receive indication. Each iteration is one such round trip.
//
// Beside it, the cipher's own work for the same bytes: a WEP round trip
// seals and opens the request (driver, then access point) and the reply
// (access point, then driver), four passes of RC4 and CRC-32 in this
// process. The data path should cost at most 1.5 times that.
//
// Last, the heap in use after N round trips: every log on the way is a ring,
// so it must stay flat however long the traffic runs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "drivers/core/requests/oids.h"
#include "drivers/core/receive/packet_filter.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_cipher.h"
#include "drivers/core/wep/wep_key_slots.h"
#include "platform/ndis/stack_packet.h"
#include "sim/adapter/simulated_adapter.h"
#include "sim/air/ip_host.h"

namespace {

using namespace std::chrono_literals;

constexpr sim::Ipv4Address kStationIp = {192, 0, 2, 10};
// Ethernet, IPv4 and ICMP headers around the echo data.
constexpr std::size_t kHeaderBytes = 14 + 20 + 8;
const std::array<std::uint8_t, 13> kKey104 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC,
                                              0xFE, 0x01, 0x23, 0x45, 0x67, 0x89};
const char* const kKey104Text = "1032547698BADCFE0123456789";

// One PC Card adapter under KORALNDS, associated with one access point.
// Without `logs` the simulators and the host keep counts only, as a host that
// runs for days does; with them, their rings of the default size.
class Station {
 public:
  Station(bool wep, bool logs) {
    if (logs) {
      device_.air().set_log_capacity(platform::RingLog<sim::AirFrame>::kDefaultCapacity);
    } else {
      device_.with_firmware([](sim::MacFirmware& firmware) { firmware.set_log_capacity(0); });
    }
    platform::KeywordStore keywords;
    keywords.set("SSID", "KORALNET");
    sim::AccessPointWish wish;
    if (wep) {
      keywords.set("WepReq", "6");
      keywords.set("DefaultKeys", kKey104Text);
      wish.key = kKey104Text;
    }
    ap_ = device_.add_access_point(wish, keywords);
    host_mac_ = device_.air().access_point(ap_).host_mac;
    host_ip_ = device_.air().access_point(ap_).host_ip;

    platform::NdisHost& host = system_.ndis();
    host.on_receive([this](platform::NdisHost::AdapterId, const platform::ReceiveIndication&) { ++received_; });
    host.on_send_complete([this](platform::NdisHost::AdapterId, NdisPacket*, NDIS_STATUS) { ++completed_; });
    if (system_.load_driver() != NDIS_STATUS_SUCCESS) return;
    const auto init = device_.initialize(keywords);
    if (init.status != NDIS_STATUS_SUCCESS) return;
    id_ = init.id;
    if (!logs) host.set_report_capacity(id_, 0);
    std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
    device_.request(true, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
    device_.run_for(2s);  // association
    ready_ = true;
  }

  // The echo request to the host behind the access point, `frame_bytes` long
  // as an Ethernet frame.
  std::vector<std::uint8_t> echo_frame(std::size_t frame_bytes) const {
    const std::vector<std::uint8_t> data(frame_bytes - kHeaderBytes, 0x5A);
    return sim::echo_request(sim::MacFirmware::kPermanentAddress, kStationIp, host_mac_, host_ip_, 0x4B48, 1, data)
        .emit();
  }

  // Sends the frame and runs the air until the reply is indicated.
  bool round_trip(platform::StackPacket& packet) {
    const auto before = received_;
    const NDIS_STATUS status = system_.ndis().send(id_, *packet.get());
    if (status != NDIS_STATUS_SUCCESS && status != NDIS_STATUS_PENDING) return false;
    return device_.run_until([&] { return received_ != before; }, 1s);
  }

  bool ready() const { return ready_; }
  std::uint64_t replies() { return device_.air().host_of(ap_).echo_replies(); }

 private:
  platform::VirtualLoop loop_;
  sim::AdapterHost system_{loop_, sim::AdapterBus::PcCard};
  sim::SimulatedAdapter device_{system_};
  sim::Air::Id ap_ = 0;
  sim::dot11::Address host_mac_{};
  sim::Ipv4Address host_ip_{};
  platform::NdisHost::AdapterId id_ = 0;
  bool ready_ = false;
  std::uint64_t received_ = 0;
  std::uint64_t completed_ = 0;
};

// Args: WEP-104 (0 or 1), Ethernet frame bytes.
void BM_RoundTrip(benchmark::State& state) {
  Station station(state.range(0) != 0, false);
  if (!station.ready()) {
    state.SkipWithError("the adapter did not come up");
    return;
  }
  const auto frame = station.echo_frame(static_cast<std::size_t>(state.range(1)));
  platform::StackPacket packet(frame);
  for (auto _ : state) {
    if (!station.round_trip(packet)) {
      state.SkipWithError("no reply");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_RoundTrip)->ArgNames({"wep", "bytes"})->Args({0, 64})->Args({0, 1400})->Args({1, 64})->Args({1, 1400});

// The cipher's own work for one WEP round trip of a frame this long: what the
// air carries is the LLC header and the IP packet, sealed and opened once
// each way. Sender and receiver are two ends with their own schedule caches,
// so each computes the schedule of a new IV, as the driver and the access
// point do.
void BM_WepCipherRoundTrip(benchmark::State& state) {
  const std::size_t body = static_cast<std::size_t>(state.range(0)) - 14 + 8;
  const std::vector<std::uint8_t> plain(body, 0x5A);
  std::vector<std::uint8_t> sealed(body + core::wep_overhead_bytes);
  std::vector<std::uint8_t> work(sealed.size());
  core::Rc4ScheduleCache sender;
  core::Rc4ScheduleCache receiver;
  core::WepKeySlots slots;
  slots.install(0, kKey104);
  std::array<std::uint8_t, 3> iv = {1, 2, 3};
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      ++iv[2];  // a new IV for every frame, as both ends count them
      core::wep_encrypt(sender, iv, 0, kKey104, plain, sealed);
      std::copy(sealed.begin(), sealed.end(), work.begin());
      benchmark::DoNotOptimize(core::wep_decrypt(receiver, slots, kKey104.size(), work));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_WepCipherRoundTrip)->ArgName("bytes")->Arg(64)->Arg(1400);

// Heap in use (glibc's count of allocated bytes) after N round trips, beside
// what it was after the first thousand, with every log on at its default size.
void BM_HeapAfterRoundTrips(benchmark::State& state) {
  const auto trips = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Station station(false, true);
    if (!station.ready()) {
      state.SkipWithError("the adapter did not come up");
      return;
    }
    platform::StackPacket packet(station.echo_frame(64));
    double start = 0;
    for (std::size_t i = 0; i < trips; ++i) {
      if (i == 1000) start = static_cast<double>(mallinfo2().uordblks);
      if (!station.round_trip(packet)) {
        state.SkipWithError("no reply");
        return;
      }
    }
    const double end = static_cast<double>(mallinfo2().uordblks);
    state.counters["heap_kib"] = end / 1024;
    state.counters["growth_bytes_per_trip"] = trips > 1000 ? (end - start) / static_cast<double>(trips - 1000) : 0;
    state.counters["replies"] = static_cast<double>(station.replies());
  }
}
BENCHMARK(BM_HeapAfterRoundTrips)
    ->ArgName("trips")
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
