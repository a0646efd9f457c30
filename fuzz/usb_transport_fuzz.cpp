// What a USB adapter sends its driver: the configuration descriptor it
// reports, and on the bulk IN pipe messages of any type, length and content:
// answers nobody waits for, answers of another type than the one awaited,
// information frames and received frames, all around requests the driver
// starts without waiting, frames it sends, ticks and an unplugging.
//
// Every request handed out as pending ends exactly once; a record or memory
// read succeeds only with what was asked for; every buffer is back on its
// list once the transport has stopped.

#include <deque>
#include <mutex>
#include <vector>

#include "drivers/usb/usb_messages.h"
#include "drivers/usb/usb_transport.h"
#include "fuzz/fuzz_input.h"
#include "platform/usb/usb_bus.h"

using koral_fuzz::require;

namespace {

constexpr std::uint8_t kBulkIn = 0x81;
constexpr std::uint8_t kBulkOut = 0x02;

// The device: reports the descriptor it is given and sends what the input
// queues for the host, nothing of its own.
class ScriptedDevice final : public platform::UsbFunction {
 public:
  std::vector<std::uint8_t> descriptor;
  std::deque<std::vector<std::uint8_t>> to_host;

  std::vector<std::uint8_t> configuration_descriptor() const override { return descriptor; }
  std::uint32_t receive(std::uint8_t endpoint, std::span<const std::uint8_t> data) override {
    require(endpoint == kBulkOut, "the driver writes only to its bulk OUT pipe");
    require(!data.empty() && data.size() % usb_msg::kTransferUnit == 0, "transfers are whole 64-byte units");
    return platform::USBD_STATUS_SUCCESS;
  }
  std::optional<std::vector<std::uint8_t>> send(std::uint8_t endpoint) override {
    if (endpoint != kBulkIn || to_host.empty()) return std::nullopt;
    auto m = std::move(to_host.front());
    to_host.pop_front();
    return m;
  }
};

std::vector<std::uint8_t> good_descriptor() {
  using platform::UsbTransferType;
  platform::UsbConfigurationDescriptor c;
  c.interfaces.push_back({0, 0, 0xFF, 0, 0,
                          {{kBulkIn, UsbTransferType::Bulk, 64, 0},
                           {kBulkOut, UsbTransferType::Bulk, 64, 0},
                           {0x83, UsbTransferType::Interrupt, 8, 10}}});
  return c.emit();
}

// What one request asked for, to judge the result it ends with.
struct Asked {
  usb::RequestKind kind;
  std::uint16_t record_id = 0;
  std::size_t memory_bytes = 0;
};

struct Seen {
  std::mutex mutex;
  std::vector<usb::RequestResult> done;
  std::size_t frames = 0, information = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One bus for the whole run (it owns a thread); each input plugs its own
  // device in and starts its own transport.
  static platform::UsbBus bus;
  koral_fuzz::Input in(data, size);
  ScriptedDevice device;
  const std::uint8_t setup = in.u8();
  device.descriptor = (setup & 1) ? in.piece(600) : good_descriptor();
  bus.attach(device);

  Seen seen;
  usb::UsbTransport::Events events;
  events.frame = [&seen](std::span<const std::uint8_t> m) {
    require(m.size() >= usb_msg::kMinimumMessage && usb_msg::is_received_frame(usb_msg::word(m, 0)),
            "only received frames go up as frames");
    std::lock_guard lock(seen.mutex);
    ++seen.frames;
  };
  events.information = [&seen](std::span<const std::uint8_t>) {
    std::lock_guard lock(seen.mutex);
    ++seen.information;
  };
  events.request_done = [&seen](const usb::RequestResult& r) {
    std::lock_guard lock(seen.mutex);
    seen.done.push_back(r);
  };
  usb::UsbTransport::Settings settings;
  settings.read_buffers = static_cast<std::uint16_t>(1 + ((setup >> 1) & 3));
  settings.write_buffers = static_cast<std::uint16_t>(1 + ((setup >> 3) & 3));
  std::vector<Asked> asked;
  {
    usb::UsbTransport transport(bus, events);
    if (transport.start(settings) != NDIS_STATUS_SUCCESS) {
      require(!transport.started(), "a refused device leaves the transport stopped");
      bus.detach();
      return 0;
    }
    for (int op = 0; op < 64 && !in.empty(); ++op) {
      NDIS_STATUS s = NDIS_STATUS_FAILURE;
      Asked a{usb::RequestKind::Command};
      switch (in.u8() % 8) {
        case 0: {
          const std::uint16_t code = in.u16(), p0 = in.u16(), p1 = in.u16(), p2 = in.u16();
          const std::uint8_t limit = in.u8();
          s = transport.command(code, p0, p1, p2, limit == 0 ? usb::kNoTimeLimit : limit * 100, false);
          break;
        }
        case 1:
          a = {usb::RequestKind::ReadRecord, in.u16()};
          s = transport.read_record(a.record_id, false);
          break;
        case 2:
          a = {usb::RequestKind::WriteRecord};
          s = transport.write_record(in.piece(3100), false);
          break;
        case 3: {
          const std::uint32_t address = in.u32();
          a = {usb::RequestKind::ReadMemory, 0, in.u16() % 3100u};
          s = transport.read_memory(address, a.memory_bytes, false);
          break;
        }
        case 4: {
          a = {usb::RequestKind::WriteMemory};
          const std::uint32_t address = in.u32();
          s = transport.write_memory(address, in.piece(3100), false);
          break;
        }
        case 5: {
          // A message from the device: an answer of any kind, an information
          // frame, a received frame, or any first word at all.
          const std::uint8_t pick = in.u8();
          std::uint16_t first = 0;
          if (pick < 6) {
            first = static_cast<std::uint16_t>(usb_msg::type::kInformation + pick);
          } else if (pick < 8) {
            first = static_cast<std::uint16_t>(in.u16() & 0x0FFF);
          } else {
            first = in.u16();
          }
          std::vector<std::uint8_t> m{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8)};
          const auto body = in.piece(3100);
          m.insert(m.end(), body.begin(), body.end());
          if (pick == 0xFF) m.resize(m.size() % 3);  // an empty or one-byte message
          bus.with_device([&m](platform::UsbFunction& f) {
            static_cast<ScriptedDevice&>(f).to_host.push_back(std::move(m));
          });
          break;
        }
        case 6:
          transport.tick();
          break;
        default:
          switch (in.u8() % 5) {
            case 0:
            case 1: {
              const auto frame = in.piece(3100);
              (void)transport.send_frame(frame);
              break;
            }
            case 2:
              transport.set_stop_bits(in.u8() & usb::stop::kAll);
              break;
            case 3:
              transport.clear_stop_bits(in.u8());
              break;
            case 4:
              bus.detach();
              break;
          }
          break;
      }
      require(s == NDIS_STATUS_PENDING || s == NDIS_STATUS_FAILURE, "a request not waited for is pending or failed");
      if (s == NDIS_STATUS_PENDING) asked.push_back(a);
      bus.settle();
    }
    transport.stop();
    bus.settle();
    require(!transport.request_active(), "no request outlives the stop");
    require(transport.free_read_buffers() == settings.read_buffers, "every read buffer is back");
    require(transport.free_write_buffers() == settings.write_buffers, "every write buffer is back");
  }
  bus.detach();

  std::lock_guard lock(seen.mutex);
  require(seen.done.size() == asked.size(), "every pending request ends exactly once");
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const usb::RequestResult& r = seen.done[i];
    const Asked& a = asked[i];
    require(r.kind == a.kind, "a request ends as the kind it was");
    if (r.status != NDIS_STATUS_SUCCESS) continue;
    if (a.kind == usb::RequestKind::ReadRecord) {
      require(r.data.size() >= 4 && r.data.size() == std::size_t{usb_msg::word(r.data, 0)} * 2 + 2,
              "a record read gives the whole record its length promises");
      require(usb_msg::word(r.data, 1) == a.record_id, "a record read gives the record asked for");
    } else if (a.kind == usb::RequestKind::ReadMemory) {
      require(r.data.size() == a.memory_bytes, "a memory read gives the bytes asked for");
    }
  }
  return 0;
}
