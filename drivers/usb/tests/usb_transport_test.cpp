/*
 * Tests UsbTransport against a simulated adapter on a simulated USB bus. The fixture inserts the
 * simulated device and routes the transport's event callbacks into vectors guarded by one mutex,
 * with write completions going to an atomic counter. It then builds a fresh transport for each
 * test. Each test calls start() first, drives commands, record and memory requests and frames, and
 * calls bus.settle() before inspecting what the device received or which events arrived. Malformed
 * answers come from a hook that rewrites every answer the simulated firmware sends until it is
 * replaced.
 */
#include "drivers/usb/usb_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "drivers/core/hw/mac_defs.h"
#include "sim/mac/tests/usb_message_bytes.h"
#include "sim/mac/usb_adapter.h"

namespace {

using usb_test::Bytes;
using usb_test::le;
using usb_test::padded;
using usb::RequestResult;
using usb::UsbTransport;

struct Transport : ::testing::Test {
  platform::UsbBus bus;
  sim::UsbAdapter adapter{bus};
  // Guards done, frames and information, which the callbacks fill from the bus side while the test
  // thread reads them.
  std::mutex events_mutex;
  std::vector<RequestResult> done;
  std::vector<Bytes> frames, information;
  // Atomic because write_done increments it without taking events_mutex.
  std::atomic<int> writes_done{0};
  std::unique_ptr<UsbTransport> transport;

  void SetUp() override {
    // Inserted before the transport exists, so start() finds the device and its endpoints on the
    // bus.
    adapter.insert();
    UsbTransport::Events events;
    events.frame = [this](std::span<const std::uint8_t> m) {
      std::lock_guard lock(events_mutex);
      frames.emplace_back(m.begin(), m.end());
    };
    events.information = [this](std::span<const std::uint8_t> m) {
      std::lock_guard lock(events_mutex);
      information.emplace_back(m.begin(), m.end());
    };
    events.request_done = [this](const RequestResult& r) {
      std::lock_guard lock(events_mutex);
      done.push_back(r);
    };
    events.write_done = [this] { ++writes_done; };
    transport = std::make_unique<UsbTransport>(bus, events);
  }
  // Destroys the transport while the adapter and bus it refers to still exist.
  void TearDown() override { transport.reset(); }

  // A failed ASSERT here returns only from this helper, not from the calling test.
  void start() { ASSERT_EQ(transport->start({}), NDIS_STATUS_SUCCESS); }
  // The OUT transfers the device saw, latest last.
  Bytes last_out() {
    // Settling first lets the latest OUT transfer reach the device; an empty Bytes comes back when
    // the device has received nothing.
    bus.settle();
    Bytes m;
    adapter.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& f) {
      if (!f.received().empty()) m = f.received().back();
    });
    return m;
  }
  std::size_t messages_out() {
    bus.settle();
    std::size_t n = 0;
    adapter.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& f) { n = f.received().size(); });
    return n;
  }
  // The hook stays installed for every later answer; answers(nullptr) restores unmodified answers.
  void answers(std::function<void(Bytes&)> fn) {
    adapter.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& f) { f.on_answer = std::move(fn); });
  }
};

TEST_F(Transport, StartUpOpensThreePipesAndStartsReading) {
  start();
  EXPECT_TRUE(transport->started());
  EXPECT_EQ(transport->pipes().in.max_packet, 64);
  EXPECT_EQ(transport->pipes().out.max_packet, 64);
  EXPECT_EQ(transport->pipes().interrupt.type, platform::UsbTransferType::Interrupt);
  EXPECT_EQ(transport->pipes().in.max_transfer, 4096u);
  EXPECT_TRUE(transport->reading());
  // One of the three read buffers is posted on the IN pipe, so two are free; after stop() all
  // three are free again.
  EXPECT_EQ(transport->free_read_buffers(), 2u);
  EXPECT_EQ(transport->free_write_buffers(), 10u);
}

// The same transport is started against each configuration in turn, and every start must fail and
// leave started() false.
TEST_F(Transport, StartUpRefusesADeviceOfTheWrongShape) {
  using platform::UsbTransferType;
  const platform::UsbEndpointDescriptor bulk_in{0x81, UsbTransferType::Bulk, 64, 0};
  const platform::UsbEndpointDescriptor bulk_out{0x02, UsbTransferType::Bulk, 64, 0};
  const platform::UsbEndpointDescriptor irq{0x83, UsbTransferType::Interrupt, 8, 10};
  const platform::UsbEndpointDescriptor bulk_in2{0x84, UsbTransferType::Bulk, 64, 0};
  struct Case {
    const char* what;
    std::vector<std::vector<platform::UsbEndpointDescriptor>> interfaces;
  };
  const Case cases[] = {
      {"two interfaces", {{bulk_in, bulk_out, irq}, {bulk_in2}}},
      {"two bulk IN endpoints", {{bulk_in, bulk_in2, bulk_out}}},
      {"no interrupt endpoint", {{bulk_in, bulk_out}}},
      {"a fourth endpoint", {{bulk_in, bulk_out, irq, bulk_in2}}},
  };
  for (const Case& c : cases) {
    platform::UsbConfigurationDescriptor config;
    for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
      config.interfaces.push_back({static_cast<std::uint8_t>(i), 0, 0xFF, 0, 0, c.interfaces[i]});
    }
    adapter.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& f) { f.set_configuration(config); });
    EXPECT_EQ(transport->start({}), NDIS_STATUS_FAILURE) << c.what;
    EXPECT_FALSE(transport->started()) << c.what;
  }
}

// Expected bytes are built as little-endian words, then padded to 64; the command's five words are
// 10 bytes sent as one 64-byte transfer.
TEST_F(Transport, EachOutMessageByteForByteRoundedTo64) {
  start();
  std::array<std::uint16_t, 4> answer{};
  ASSERT_EQ(transport->command(core::cmd::kEnable, 0x1234, 0x5678, 0x9ABC, 500, true, &answer), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(last_out(), padded(le({0x0001, 0x0001, 0x1234, 0x5678, 0x9ABC})));
  EXPECT_EQ(last_out().size(), 64u);

  ASSERT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(last_out(), padded(le({0x0003, 0x0002, 0xFD4F})));

  const Bytes record = le({0x0002, 0xFC07, 2304});
  ASSERT_EQ(transport->write_record(record, true), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(last_out(), padded(le({0x0002, 0x0002, 0xFC07, 2304})));

  const Bytes data = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(transport->write_memory(0x00031000, data, true), NDIS_STATUS_SUCCESS);
  // Six data bytes give a count word of 6 + 4 = 10, the address 0x00031000 splits into low 0x1000
  // and high 0x0003, and the bytes 1..6 pair into words 0x0201, 0x0403, 0x0605.
  EXPECT_EQ(last_out(), padded(le({0x0004, 10, 0x1000, 0x0003, 0x0201, 0x0403, 0x0605})));

  ASSERT_EQ(transport->read_memory(0x00031000, 6, true), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(last_out(), padded(le({0x0005, 6, 0x1000, 0x0003})));

  // A 61-byte frame message goes as a 64-byte transfer, its status word 0
  // and the Ethernet header's place in the descriptor (bytes 46-59) empty.
  Bytes frame(61, 0xEE);
  frame[44] = 1;
  frame[45] = 0;
  ASSERT_EQ(transport->send_frame(frame), usb::FrameHandover::Taken);
  Bytes expected = frame;
  // The first word is the frame type 0, whatever the caller left there.
  expected[0] = expected[1] = 0;
  std::fill(expected.begin() + 46, expected.begin() + 60, 0);
  expected.resize(64, 0);
  EXPECT_EQ(last_out(), expected);

  // A message that already fills its 64 bytes is not padded further.
  Bytes full(64, 0x11);
  full[44] = 4;
  full[45] = 0;
  ASSERT_EQ(transport->send_frame(full), usb::FrameHandover::Taken);
  EXPECT_EQ(last_out().size(), 64u);

  // A frame too short to hold its message type is refused, never sent as an
  // empty transfer.
  const std::size_t sent = messages_out();
  // Zero and one byte are both shorter than the 2-byte type word.
  EXPECT_EQ(transport->send_frame(Bytes{}), usb::FrameHandover::Stopped);
  EXPECT_EQ(transport->send_frame(Bytes{0x42}), usb::FrameHandover::Stopped);
  EXPECT_EQ(messages_out(), sent);
}

TEST_F(Transport, AnswersGiveTheCallerItsData) {
  start();
  std::array<std::uint16_t, 4> answer{};
  ASSERT_EQ(transport->command(core::cmd::kEnable, 7, 0, 0, 500, true, &answer), NDIS_STATUS_SUCCESS);
  // The answer's four words after its type are copied out; a status of 0x0001 still succeeds
  // because only bits 8-14 fail a status.
  EXPECT_EQ(answer, (std::array<std::uint16_t, 4>{0x0001, 7, 0, 0}));

  Bytes record;
  ASSERT_EQ(transport->read_record(core::rid::kStationAddress, true, &record), NDIS_STATUS_SUCCESS);
  // The record comes back whole: its length word 4 counts the id and three data words.
  EXPECT_EQ(record, le({4, core::rid::kStationAddress, 0x4B02, 0x524F, 0x4C41}));

  adapter.with_firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.set_memory_word(0x200, 0xBEEF); });
  Bytes memory;
  ASSERT_EQ(transport->read_memory(0x200, 2, true, &memory), NDIS_STATUS_SUCCESS);
  // The word 0xBEEF is read back in little-endian order.
  EXPECT_EQ(memory, (Bytes{0xEF, 0xBE}));
  // Equals the three requests completed in this test.
  EXPECT_EQ(transport->silence_resets(), 3u);
}

TEST_F(Transport, AnswersThatFailTheRequest) {
  start();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> mangle;
  };
  // Setting byte 3 raises bit 8 of the status word. Setting byte 0 turns 0x8001 into 0x8002, a
  // write-record answer. Four bytes cannot hold the four words after the type.
  const Case cases[] = {
      {"a failing status", [](Bytes& m) { m[3] = 0x01; }},
      {"the wrong type", [](Bytes& m) { m[0] = 0x02; }},
      {"cut short", [](Bytes& m) { m.resize(4); }},
  };
  for (const Case& c : cases) {
    answers(c.mangle);
    EXPECT_EQ(transport->command(core::cmd::kEnable, 0, 0, 0, 500, true), NDIS_STATUS_FAILURE) << c.what;
    // A failed answer must also free the single request slot.
    EXPECT_FALSE(transport->request_active()) << c.what;
  }
  // A record answered with another id, or with a length beyond the message.
  answers([](Bytes& m) { m[4] = 0x50; });
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_FAILURE);
  answers([](Bytes& m) { m[2] = 0xFF; });
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_FAILURE);
  // A memory read answered with another byte count.
  answers([](Bytes& m) { m[2] = 1; });
  EXPECT_EQ(transport->read_memory(0, 2, true), NDIS_STATUS_FAILURE);
  answers(nullptr);
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_SUCCESS) << "and the next request works";
}

// A non-blocking request returns PENDING, and its result and record arrive later through
// request_done.
TEST_F(Transport, APendingRequestCompletesLaterWithTheAnswersData) {
  start();
  EXPECT_EQ(transport->read_record(core::rid::kStationAddress, false), NDIS_STATUS_PENDING);
  bus.settle();
  std::lock_guard lock(events_mutex);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].kind, usb::RequestKind::ReadRecord);
  EXPECT_EQ(done[0].status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(done[0].data, le({4, core::rid::kStationAddress, 0x4B02, 0x524F, 0x4C41}));
}

// The firmware never answers the command, so it holds the request slot; a second request fails at
// once, blocking or not, instead of queueing.
TEST_F(Transport, OnlyOneRequestAtATime) {
  start();
  adapter.firmware().set_never_completes(core::cmd::kEnable, true);
  EXPECT_EQ(transport->command(core::cmd::kEnable, 0, 0, 0, 2000, false), NDIS_STATUS_PENDING);
  EXPECT_EQ(transport->read_record(0xFD4F, false), NDIS_STATUS_FAILURE);
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_FAILURE);
}

TEST_F(Transport, AnAnswerThatNeverComesGivesUpOnTheTick) {
  start();
  // An emptied answer is dropped on arrival, so only ticks can end the request.
  answers([](Bytes& m) { m.clear(); });
  EXPECT_EQ(transport->command(core::cmd::kEnable, 0, 0, 0, 2000, false), NDIS_STATUS_PENDING);
  bus.settle();
  transport->tick();
  EXPECT_TRUE(transport->request_active()) << "2000 ms: one tick is not enough";
  transport->tick();
  EXPECT_FALSE(transport->request_active());
  {
    std::lock_guard lock(events_mutex);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, NDIS_STATUS_FAILURE);
  }
  // Record requests give up after one tick; then the next one may start.
  EXPECT_EQ(transport->read_record(0xFD4F, false), NDIS_STATUS_PENDING);
  bus.settle();
  transport->tick();
  EXPECT_FALSE(transport->request_active());
  answers(nullptr);
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_SUCCESS);
}

// Four messages are injected: a command answer nobody waits for, a 2-byte message below the 3-byte
// minimum, an empty message and one information frame. Only the last one reaches a callback, and
// the IN read stays posted throughout.
TEST_F(Transport, AnswersNobodyAskedForAndEmptyMessagesAreDropped) {
  start();
  adapter.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& f) {
    f.inject(le({0x8001, 0, 0, 0, 0}));
    f.inject({0x01, 0x80});
    f.inject({});
    f.inject(le({0x8000, 2, 0xF200, 1}));
  });
  bus.settle();
  EXPECT_TRUE(transport->reading());
  std::lock_guard lock(events_mutex);
  EXPECT_TRUE(done.empty());
  ASSERT_EQ(information.size(), 1u);
  // The information callback gets the message without its 0x8000 type word.
  EXPECT_EQ(information[0], le({2, 0xF200, 1}));
}

TEST_F(Transport, ReceivedFramesAreHandedUp) {
  start();
  Bytes rx(63, 0);
  // The first word becomes 0x2000, with bits 15 and 12 clear, so it is taken as a received frame
  // and handed up unchanged, descriptor included.
  rx[1] = 0x20;
  rx[44] = 3;
  rx[60] = 7;
  rx[61] = 8;
  rx[62] = 9;
  adapter.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.deliver_frame(rx); });
  bus.settle();
  std::lock_guard lock(events_mutex);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], rx);
}

TEST_F(Transport, StopBitsFailRequestsAndFramesAtOnce) {
  start();
  // Commands and frames are refused before anything is sent, while record reads are not covered by
  // these two bits.
  transport->set_stop_bits(usb::stop::kCommands | usb::stop::kFrames);
  EXPECT_EQ(transport->command(core::cmd::kEnable, 0, 0, 0, 500, true), NDIS_STATUS_FAILURE);
  EXPECT_EQ(transport->send_frame(Bytes(60, 0)), usb::FrameHandover::Stopped);
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_SUCCESS);
  bus.settle();
  EXPECT_EQ(adapter.firmware().command_log().size(), 1u) << "only the record read's";
}

// A command blocks on another thread while the device is unplugged. The blocked call must fail,
// reading must stop, every stop bit must be set, and stop() must return all 3 read and 10 write
// buffers.
TEST_F(Transport, UnpluggedWhileARequestWaits) {
  start();
  adapter.firmware().set_never_completes(core::cmd::kEnable, true);
  std::atomic<NDIS_STATUS> status{NDIS_STATUS_PENDING};
  std::thread waiter([&] { status = transport->command(core::cmd::kEnable, 0, 0, 0, 500, true); });
  while (!transport->request_active()) std::this_thread::yield();
  bus.settle();
  adapter.remove();
  waiter.join();
  EXPECT_EQ(status, NDIS_STATUS_FAILURE);
  EXPECT_FALSE(transport->reading());
  EXPECT_EQ(transport->stop_bits(), usb::stop::kAll);
  EXPECT_EQ(transport->send_frame(Bytes(60, 0)), usb::FrameHandover::Stopped);
  EXPECT_EQ(transport->read_record(0xFD4F, true), NDIS_STATUS_FAILURE);
  transport->stop();
  EXPECT_FALSE(transport->started());
  EXPECT_EQ(transport->free_read_buffers(), 3u);
  EXPECT_EQ(transport->free_write_buffers(), 10u);
}

// stop() completes the pending request through request_done with a failure, as well as cancelling
// the IN read.
TEST_F(Transport, StopCancelsTheReadAndReleasesAPendingRequest) {
  start();
  adapter.firmware().set_never_completes(core::cmd::kEnable, true);
  EXPECT_EQ(transport->command(core::cmd::kEnable, 0, 0, 0, 500, false), NDIS_STATUS_PENDING);
  bus.settle();
  transport->stop();
  EXPECT_FALSE(transport->started());
  EXPECT_FALSE(transport->reading());
  EXPECT_EQ(transport->free_read_buffers(), 3u);
  EXPECT_EQ(transport->free_write_buffers(), 10u);
  std::lock_guard lock(events_mutex);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].status, NDIS_STATUS_FAILURE);
}

// Three threads run at once: one sends until 200 frames are taken, one makes 50 blocking record
// reads, and one makes the firmware deliver 50 received frames. Every frame must reach the
// firmware, every request must succeed and every write buffer must come back.
TEST_F(Transport, FramesAndRequestsFromSeveralThreads) {
  std::size_t transmitted = 0;  // counted on the bus thread, read after it settled
  adapter.firmware().on_transmit = [&](const sim::TransmittedFrame&) { ++transmitted; };
  start();
  constexpr int kFrames = 200;
  std::atomic<int> taken{0};
  std::atomic<int> requests_ok{0};
  std::thread sender([&] {
    Bytes frame(80, 0);
    frame[44] = 20;
    while (taken < kFrames) {
      // Any handover other than Taken is retried after a yield, so exactly kFrames are taken.
      if (transport->send_frame(frame) == usb::FrameHandover::Taken) ++taken;
      else std::this_thread::yield();
    }
  });
  std::thread requester([&] {
    for (int i = 0; i < 50; ++i) {
      if (transport->read_record(0xFD4F, true) == NDIS_STATUS_SUCCESS) ++requests_ok;
    }
  });
  std::thread feeder([&] {
    Bytes rx(64, 0);
    rx[44] = 4;
    for (int i = 0; i < 50; ++i) {
      adapter.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.deliver_frame(rx); });
    }
  });
  sender.join();
  requester.join();
  feeder.join();
  bus.settle();
  EXPECT_EQ(transmitted, static_cast<std::size_t>(kFrames));
  EXPECT_EQ(requests_ok, 50) << "a request waits for no frame: it goes out first";
  EXPECT_EQ(transport->free_write_buffers(), 10u);
  std::lock_guard lock(events_mutex);
  EXPECT_GE(frames.size(), 1u);
}

}  // namespace
