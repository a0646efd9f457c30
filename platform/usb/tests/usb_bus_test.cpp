/*
 * Tests how UsbConfigurationDescriptor emits and parses descriptors, then drives UsbBus against
 * FakeDevice. The fixture attaches the device, selects configuration 1 and keeps the three pipe
 * handles in descriptor order. Tests submit Request transfers and call settle to wait until the
 * bus thread has nothing left to do. They then check completion counts, statuses and buffers.
 * deliver queues a device message under the bus's device lock and wakes the bus so a waiting IN
 * transfer can be served. Cancelling, aborting, detaching, stalls and submission from several
 * threads are each checked for exactly one completion per transfer.
 */
#include "platform/usb/usb_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <thread>

namespace {

using platform::UsbBus;
using platform::UsbConfigurationDescriptor;
using platform::UsbTransfer;
using platform::UsbTransferType;

// One interface with bulk IN 0x81, bulk OUT 0x02 and interrupt IN 0x83; the fixture's handles
// follow this order.
UsbConfigurationDescriptor three_pipes() {
  UsbConfigurationDescriptor c;
  c.interfaces.push_back({0, 0, 0xFF, 0, 0,
                          {{0x81, UsbTransferType::Bulk, 64, 0},
                           {0x02, UsbTransferType::Bulk, 64, 0},
                           {0x83, UsbTransferType::Interrupt, 8, 10}}});
  return c;
}

// A device that keeps what it is sent and answers from queued messages.
struct FakeDevice : platform::UsbFunction {
  std::vector<std::uint8_t> descriptor = three_pipes().emit();
  // Messages for the host, kept per endpoint and sent oldest first.
  std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> to_host;
  std::vector<std::vector<std::uint8_t>> received;
  // A status other than success is returned before the data is kept, so a failed OUT records
  // nothing.
  std::uint32_t out_status = platform::USBD_STATUS_SUCCESS;
  UsbBus* bus = nullptr;
  bool echo = false;  // answers every OUT message on endpoint 0x81

  std::vector<std::uint8_t> configuration_descriptor() const override { return descriptor; }
  std::uint32_t receive(std::uint8_t, std::span<const std::uint8_t> data) override {
    if (out_status != platform::USBD_STATUS_SUCCESS) return out_status;
    received.emplace_back(data.begin(), data.end());
    if (echo) {
      to_host[0x81].emplace_back(data.begin(), data.end());
      // receive is called by the bus thread during a round, so this wake only sets the poll flag
      // that round rechecks.
      bus->wake();
    }
    return platform::USBD_STATUS_SUCCESS;
  }
  std::optional<std::vector<std::uint8_t>> send(std::uint8_t endpoint) override {
    auto& q = to_host[endpoint];
    // nullopt tells the bus there is nothing yet, leaving IN transfers waiting.
    if (q.empty()) return std::nullopt;
    auto m = q.front();
    q.pop_front();
    return m;
  }
};

// A transfer with its own buffer that counts its completions.
struct Request {
  // Zeroed storage, so an untouched byte reads 0; length says how much of it a transfer uses.
  std::array<std::uint8_t, 256> space{};
  UsbTransfer t;
  // Atomic because it is incremented on the bus thread and read on the test thread.
  std::atomic<int> completed{0};
  std::thread::id completed_on;

  Request(platform::UsbPipeHandle pipe, std::size_t length) {
    t.pipe = pipe;
    t.buffer = space;
    t.length = length;
    // The callback captures this, so each Request must stay in place until it completes; the
    // multi-thread test holds them through unique_ptr.
    t.on_complete = [this](UsbTransfer&) {
      completed_on = std::this_thread::get_id();
      ++completed;
    };
  }
};

struct UsbBusTest : ::testing::Test {
  UsbBus bus;
  FakeDevice dev;
  platform::UsbPipeHandle in = 0, out = 0, irq = 0;

  void SetUp() override {
    // The device needs the bus pointer before any echo can wake it.
    dev.bus = &bus;
    bus.attach(dev);
    // 4096 becomes the maximum transfer of every pipe opened.
    auto pipes = bus.select_configuration(1, 4096);
    ASSERT_TRUE(pipes);
    ASSERT_EQ(pipes->size(), 3u);
    in = (*pipes)[0].handle;
    out = (*pipes)[1].handle;
    irq = (*pipes)[2].handle;
  }
  void deliver(std::uint8_t endpoint, std::vector<std::uint8_t> message) {
    // Pushing inside with_device holds the device lock a round also holds, so the queue never
    // changes while the bus thread reads it; with_device also requests a poll.
    ASSERT_TRUE(bus.with_device([&](platform::UsbFunction&) { dev.to_host[endpoint].push_back(message); }));
    bus.wake();
  }
};

TEST(UsbDescriptors, EmitsTheStandardLayoutAndParsesItBack) {
  const std::vector<std::uint8_t> expected = {
      9, 2, 39, 0, 1, 1, 0, 0x80, 50,   // configuration: total 39, one interface
      9, 4, 0, 0, 3, 0xFF, 0, 0, 0,     // interface 0 with 3 endpoints
      7, 5, 0x81, 2, 64, 0, 0,          // bulk IN, 64
      7, 5, 0x02, 2, 64, 0, 0,          // bulk OUT, 64
      7, 5, 0x83, 3, 8, 0, 10,          // interrupt IN, 8
  };
  EXPECT_EQ(three_pipes().emit(), expected);
  const auto parsed = UsbConfigurationDescriptor::parse(expected);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->interfaces.size(), 1u);
  const auto& e = parsed->interfaces[0].endpoints;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[0].is_in());
  EXPECT_FALSE(e[1].is_in());
  EXPECT_EQ(e[2].type, UsbTransferType::Interrupt);
  EXPECT_EQ(e[2].max_packet, 8);
  // total_length reads the length the configuration announces, not the size of the span.
  EXPECT_EQ(UsbConfigurationDescriptor::total_length(expected), 39);
}

TEST(UsbDescriptors, RejectsDescriptorsThatDoNotHoldTogether) {
  const std::vector<std::uint8_t> good = three_pipes().emit();
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // Each case changes one byte of a good descriptor at offset at.
  const Case cases[] = {
      {"total length beyond the bytes", 2, 40},
      {"more interfaces announced than present", 4, 2},
      {"more endpoints announced than present", 13, 4},
      {"a descriptor running past the end", 32, 9},
      {"a zero-length descriptor", 18, 0},
      {"not a configuration descriptor", 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(UsbConfigurationDescriptor::parse(bad)) << c.what;
  }
  // Eight bytes are too few for the nine-byte configuration header, and three too few to hold the
  // total length, which then reads as 0.
  EXPECT_FALSE(UsbConfigurationDescriptor::parse(std::span(good).first(8)));
  EXPECT_EQ(UsbConfigurationDescriptor::total_length(std::span(good).first(3)), 0);
}

TEST_F(UsbBusTest, SelectingTheConfigurationOpensAPipePerEndpoint) {
  // Selecting again opens the pipes under new handles; this test only inspects what it returns.
  auto pipes = bus.select_configuration(1, 4096);
  ASSERT_TRUE(pipes);
  EXPECT_EQ((*pipes)[0].max_packet, 64);
  EXPECT_EQ((*pipes)[2].type, UsbTransferType::Interrupt);
  EXPECT_EQ((*pipes)[2].max_transfer, 4096u);
  // The device's configuration value is 1, so asking for 2 fails.
  EXPECT_FALSE(bus.select_configuration(2, 4096)) << "no such configuration";
  // Asking for 9 bytes truncates to the header, which still announces the full 39.
  auto part = bus.get_configuration_descriptor(9);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), 9u);
  EXPECT_EQ(UsbConfigurationDescriptor::total_length(*part), 39);
}

TEST_F(UsbBusTest, OutTransferReachesTheDeviceAndCompletesOnTheBusThread) {
  Request r(out, 5);
  for (std::uint8_t i = 0; i < 5; ++i) r.space[i] = i;
  bus.submit(r.t);
  bus.settle();
  EXPECT_EQ(r.completed, 1);
  // Completion callbacks run on the bus thread, never on the submitting one.
  EXPECT_NE(r.completed_on, std::this_thread::get_id());
  EXPECT_EQ(r.t.irp_status, platform::STATUS_SUCCESS);
  EXPECT_EQ(r.t.actual, 5u);
  ASSERT_EQ(dev.received.size(), 1u);
  EXPECT_EQ(dev.received[0], (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
}

TEST_F(UsbBusTest, InTransferWaitsForTheDevicesMessage) {
  Request r(in, 64);
  bus.submit(r.t);
  bus.settle();
  // With no message queued the read waits on its pipe, and settle does not count a waiting read as
  // work.
  EXPECT_EQ(r.completed, 0) << "nothing to read yet";
  // The message arrives after the read was submitted, and the poll request serves it.
  deliver(0x81, {0xAA, 0xBB, 0xCC});
  bus.settle();
  EXPECT_EQ(r.completed, 1);
  EXPECT_EQ(r.t.urb_status, platform::USBD_STATUS_SUCCESS);
  EXPECT_EQ(r.t.actual, 3u);
  EXPECT_EQ(r.space[2], 0xCC);
}

// The read is queued before the write, so during one round it is already waiting when the echo
// sets the poll flag; it then takes the 4 echoed bytes.
TEST_F(UsbBusTest, AnAnswerToAnOutMessageCompletesTheWaitingRead) {
  dev.echo = true;
  Request read(in, 64);
  Request write(out, 4);
  write.space[0] = 7;
  bus.submit(read.t);
  bus.submit(write.t);
  bus.settle();
  EXPECT_EQ(write.completed, 1);
  EXPECT_EQ(read.completed, 1);
  EXPECT_EQ(read.t.actual, 4u);
  EXPECT_EQ(read.space[0], 7);
}

TEST_F(UsbBusTest, AMessageLongerThanTheTransferIsAnOverrunAndWritesNothing) {
  Request r(in, 4);
  // The message is queued before the read exists; 5 bytes into room for 4 is an overrun, so actual
  // stays 0 and the buffer is untouched.
  deliver(0x81, {1, 2, 3, 4, 5});
  bus.submit(r.t);
  bus.settle();
  EXPECT_EQ(r.completed, 1);
  EXPECT_EQ(r.t.urb_status, platform::USBD_STATUS_DATA_OVERRUN);
  EXPECT_EQ(r.t.actual, 0u);
  EXPECT_EQ(r.space[0], 0);
}

TEST_F(UsbBusTest, CancelCompletesAWaitingTransferOnceAndOnlyOnce) {
  Request r(in, 64);
  bus.submit(r.t);
  bus.settle();
  // After settle the read sits in its pipe's waiting queue, where cancel finds it.
  EXPECT_TRUE(bus.cancel(r.t));
  bus.settle();
  EXPECT_EQ(r.completed, 1);
  EXPECT_EQ(r.t.irp_status, platform::STATUS_CANCELLED);
  EXPECT_EQ(r.t.urb_status, platform::USBD_STATUS_CANCELED);
  // Once ended the transfer is in no queue, so a second cancel finds nothing.
  EXPECT_FALSE(bus.cancel(r.t)) << "already completed";
  deliver(0x81, {1});
  bus.settle();
  // The later message stays queued for the device since no transfer waits on that endpoint.
  EXPECT_EQ(r.completed, 1);
}

TEST_F(UsbBusTest, AbortEndsEveryTransferOfThatPipeOnly) {
  Request a(in, 64), b(in, 64), c(irq, 8);
  bus.submit(a.t);
  bus.submit(b.t);
  bus.submit(c.t);
  // a and b may still be unrouted in the submitted queue; abort_pipe ends those too, while c on
  // the interrupt pipe is left alone.
  bus.abort_pipe(in);
  bus.settle();
  EXPECT_EQ(a.completed, 1);
  EXPECT_EQ(b.completed, 1);
  EXPECT_EQ(b.t.urb_status, platform::USBD_STATUS_CANCELED);
  EXPECT_EQ(c.completed, 0);
  deliver(0x83, {9});
  bus.settle();
  EXPECT_EQ(c.completed, 1);
  EXPECT_EQ(c.space[0], 9);
}

TEST_F(UsbBusTest, RemovalFailsWaitingAndLaterTransfers) {
  Request waiting(in, 64);
  bus.submit(waiting.t);
  bus.settle();
  // Detaching ends the waiting read with device-gone.
  bus.detach();
  bus.settle();
  EXPECT_EQ(waiting.completed, 1);
  EXPECT_EQ(waiting.t.irp_status, platform::STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(waiting.t.urb_status, platform::USBD_STATUS_DEVICE_GONE);
  Request later(out, 4);
  // Submitting after detach still completes, in the next round, with device-gone.
  bus.submit(later.t);
  bus.settle();
  EXPECT_EQ(later.completed, 1);
  EXPECT_EQ(later.t.urb_status, platform::USBD_STATUS_DEVICE_GONE);
  EXPECT_TRUE(dev.received.empty());
  // With no device, with_device runs nothing and returns false.
  EXPECT_FALSE(bus.with_device([](platform::UsbFunction&) {}));
  EXPECT_FALSE(bus.get_configuration_descriptor(1024));
}

TEST_F(UsbBusTest, AStallHaltsThePipeUntilItIsReset) {
  dev.out_status = platform::USBD_STATUS_STALL_PID;
  Request first(out, 4);
  bus.submit(first.t);
  bus.settle();
  // The stall fails the first write and halts the pipe; the device kept nothing.
  EXPECT_EQ(first.t.irp_status, platform::STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(bus.halted(out));
  dev.out_status = platform::USBD_STATUS_SUCCESS;
  Request second(out, 4);
  bus.submit(second.t);
  bus.settle();
  // A halted pipe rejects the transfer before it reaches the device.
  EXPECT_EQ(second.t.urb_status, platform::USBD_STATUS_ENDPOINT_HALTED);
  bus.reset_pipe(out);
  Request third(out, 4);
  bus.submit(third.t);
  bus.settle();
  EXPECT_EQ(third.t.irp_status, platform::STATUS_SUCCESS);
  // Only the write after the reset was kept.
  EXPECT_EQ(dev.received.size(), 1u);
}

// Each read ends one of three ways: cancelled while still queued (every seventh index), served by
// some write's echo, or ended by the final abort; echoes left by cancelled reads serve later ones,
// so each read completes once.
TEST_F(UsbBusTest, TransfersFromSeveralThreadsEachCompleteExactlyOnce) {
  dev.echo = true;
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::unique_ptr<Request>> writes, reads;
  for (int i = 0; i < kThreads * kEach; ++i) {
    writes.push_back(std::make_unique<Request>(out, 8));
    reads.push_back(std::make_unique<Request>(in, 64));
  }
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      for (int i = n * kEach; i < (n + 1) * kEach; ++i) {
        bus.submit(reads[static_cast<std::size_t>(i)]->t);
        bus.submit(writes[static_cast<std::size_t>(i)]->t);
        // cancel may find the read already completed and return false; it must not complete it
        // twice.
        if (i % 7 == 0) bus.cancel(reads[static_cast<std::size_t>(i)]->t);
      }
    });
  }
  for (auto& t : threads) t.join();
  bus.settle();
  // Ends the reads no echo served.
  bus.abort_pipe(in);
  bus.settle();
  for (auto& r : writes) EXPECT_EQ(r->completed, 1);
  for (auto& r : reads) EXPECT_EQ(r->completed, 1);
  EXPECT_EQ(dev.received.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
