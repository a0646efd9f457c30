/*
 * Tests of the controller's USB message front-end, first fed directly and then through a simulated
 * bus. The UsbFrontEnd fixture hands one OUT transfer to receive() and collects everything send()
 * then has for the host, in order. OnTheBus instead plugs a UsbAdapter into a UsbBus, selects
 * configuration 1 and submits real transfers to its pipes. It calls settle() before checking what
 * completed.
 */
#include "sim/mac/mac_usb_front_end.h"

#include <gtest/gtest.h>

#include <atomic>

#include "drivers/core/hw/mac_defs.h"
#include "sim/mac/tests/usb_message_bytes.h"
#include "sim/mac/usb_adapter.h"

namespace {

using usb_test::Bytes;
using usb_test::le;
using usb_test::padded;

struct UsbFrontEnd : ::testing::Test {
  // Members are built in declaration order, so front_end exists only after the firmware's
  // constructor returns; the clock lambda is only safe to call from then on.
  sim::MacFirmware firmware{[this] { return front_end.now(); }};
  sim::MacUsbFrontEnd front_end{firmware};

  // Sends one OUT transfer (padded as the driver pads it) and returns what
  // the device then has for the host, in order.
  std::vector<Bytes> exchange(const Bytes& message) {
    EXPECT_EQ(front_end.receive(sim::MacUsbFrontEnd::kBulkOut, padded(message)), platform::USBD_STATUS_SUCCESS);
    return drain();
  }
  // Loops until send() has nothing left for the bulk IN endpoint, so one call empties every queued
  // answer, frame and information message.
  std::vector<Bytes> drain() {
    std::vector<Bytes> out;
    while (auto m = front_end.send(sim::MacUsbFrontEnd::kBulkIn)) out.push_back(*m);
    return out;
  }
};

TEST_F(UsbFrontEnd, CommandIsAnsweredWithStatusAndResponses) {
  // Command message: type 0x0001, command code, then three parameters; the answer's type word is
  // the request type with its top bit set.
  const auto answers = exchange(le({0x0001, core::cmd::kEnable, 0x0007, 0, 0}));
  ASSERT_EQ(answers.size(), 1u);
  // Status echoes the command in its low byte; response 0 echoes parameter 0.
  EXPECT_EQ(answers[0], le({0x8001, 0x0001, 0x0007, 0, 0}));
  EXPECT_TRUE(firmware.port_enabled());
}

TEST_F(UsbFrontEnd, FailingAndUnfinishedCommands) {
  firmware.fail_command(core::cmd::kDisable, 0x0100);
  // The expected status 0x0102 is the injected failure code 0x0100 with the command's low byte in
  // it.
  EXPECT_EQ(exchange(le({0x0001, core::cmd::kDisable, 0, 0, 0})), std::vector<Bytes>{le({0x8001, 0x0102, 0, 0, 0})});

  firmware.set_never_completes(core::cmd::kEnable, true);
  EXPECT_TRUE(exchange(le({0x0001, core::cmd::kEnable, 0, 0, 0})).empty()) << "the answer is never sent";
  // The unanswered enable still occupies the controller, so this later command also gets no
  // answer.
  EXPECT_TRUE(exchange(le({0x0001, core::cmd::kDisable, 0, 0, 0})).empty()) << "the controller is still busy";
}

TEST_F(UsbFrontEnd, RecordWriteThenReadBack) {
  // Record 0xFC02 (desired SSID): length 4, byte count 3, "abc".
  const Bytes record = le({0x0004, 0xFC02, 0x0003, 0x6261, 0x0063});
  // Write message: type 0x0002 followed by the record as is, whose length word counts the id and
  // the data words.
  Bytes write = le({0x0002});
  write.insert(write.end(), record.begin(), record.end());
  EXPECT_EQ(exchange(write), std::vector<Bytes>{le({0x8002, 0x0021})});
  // The firmware keeps only what follows the id: byte count and data.
  EXPECT_EQ(*firmware.record(0xFC02), (std::vector<std::uint16_t>{3, 0x6261, 0x0063}));

  Bytes expected = le({0x8003});
  expected.insert(expected.end(), record.begin(), record.end());
  // A read names its length (2) and the id; the answer carries the record exactly as written.
  EXPECT_EQ(exchange(le({0x0003, 2, 0xFC02})), std::vector<Bytes>{expected});
}

TEST_F(UsbFrontEnd, RecordReadsThatFailOrLie) {
  firmware.remove_record(0xFD4F);
  // A missing record is answered with length 0 and the requested id.
  EXPECT_EQ(exchange(le({0x0003, 2, 0xFD4F})), std::vector<Bytes>{le({0x8003, 0, 0xFD4F})});

  firmware.set_record(0xFD51, {0x0011, 0x0022});
  firmware.override_record_header(0xFD51, std::nullopt, 0xFD52);
  // The length 3 counts the overridden id plus the two stored words.
  EXPECT_EQ(exchange(le({0x0003, 2, 0xFD51})), std::vector<Bytes>{le({0x8003, 3, 0xFD52, 0x0011, 0x0022})});

  // An information record cannot be written.
  EXPECT_EQ(exchange(le({0x0002, 2, 0xFD51, 1})), std::vector<Bytes>{le({0x8002, 0x0121})});
}

TEST_F(UsbFrontEnd, MemoryWriteAndReadAtA32BitAddress) {
  // Length 4 + 6 is the four address bytes plus six data bytes; the address is low word 0x0010 and
  // high word 0x0003, so 0x00030010, and the second data word lands at 0x00030012.
  EXPECT_EQ(exchange(le({0x0004, 4 + 6, 0x0010, 0x0003, 0x2211, 0x4433, 0x6655})),
            std::vector<Bytes>{le({0x8004, 0})});
  EXPECT_EQ(firmware.memory_word(0x00030012), 0x4433);
  // Bytes 0x05, 0x80 are type 0x8005 little-endian, then length 5 and five data bytes; an odd
  // count is not padded to a whole word.
  const Bytes five = {0x05, 0x80, 5, 0, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(exchange(le({0x0005, 5, 0x0010, 0x0003})), std::vector<Bytes>{five});
}

TEST_F(UsbFrontEnd, MemoryMessagesBeyondTheirLimits) {
  // A write announcing more data than it carries, and one above 2990 bytes.
  EXPECT_EQ(exchange(le({0x0004, 4 + 100, 0, 0, 1})), std::vector<Bytes>{le({0x8004, 0x0100})});
  Bytes big = le({0x0004, 4 + 2992, 0, 0});
  big.resize(8 + 2992, 0xAA);
  EXPECT_EQ(exchange(big), std::vector<Bytes>{le({0x8004, 0x0100})});
  // Neither rejected write changed memory at address 0.
  EXPECT_EQ(firmware.memory_word(0), 0);
  // A read above the limit is answered with length 0 and no data.
  EXPECT_EQ(exchange(le({0x0005, 2993, 0, 0})), std::vector<Bytes>{le({0x8005, 0})});
}

TEST_F(UsbFrontEnd, FrameMessageGoesOnAirWithoutItsPadding) {
  // A frame is a 60-byte descriptor (control at byte 12, data length at byte 44) plus its data:
  // here 61 bytes, padded to 64 on the way in.
  Bytes frame(60, 0);
  frame[12] = 0x08;  // transmit control
  frame[44] = 1;     // data length
  frame.push_back(0x5A);
  ASSERT_EQ(padded(frame).size(), 64u);
  EXPECT_TRUE(exchange(frame).empty()) << "frames are not answered";
  ASSERT_EQ(firmware.transmitted().size(), 1u);
  EXPECT_EQ(firmware.transmitted()[0].bytes, frame);

  // A data length beyond the message takes only what the message holds.
  Bytes lying(60, 0);
  // A data length of 255 with no data bytes present, so only the 60 descriptor bytes go out.
  lying[44] = 0xFF;
  front_end.receive(sim::MacUsbFrontEnd::kBulkOut, lying);
  ASSERT_EQ(firmware.transmitted().size(), 2u);
  EXPECT_EQ(firmware.transmitted()[1].bytes.size(), 60u);
}

TEST_F(UsbFrontEnd, MessagesThatMeanNothingAreIgnored) {
  const Bytes cases[] = {
      {},
      {0x01},
      le({0x0001}),                   // two bytes
      le({0x0001, 0x0001}),           // a command cut short
      le({0x0003, 2}),                // a record read without its id
      Bytes(59, 0),                   // a frame shorter than its descriptor
      le({0x0006, 0, 0, 0, 0}),       // no such message
      le({0x8001, 0, 0, 0, 0}),       // an answer sent the wrong way
      Bytes(3072, 0),                 // longer than any message
  };
  // After each case, drain() must be empty and nothing may be transmitted or logged; every case
  // must also bump the ignored() count once.
  for (const Bytes& m : cases) {
    front_end.receive(sim::MacUsbFrontEnd::kBulkOut, m);
    EXPECT_TRUE(drain().empty()) << m.size();
  }
  EXPECT_EQ(front_end.ignored(), std::size(cases));
  EXPECT_TRUE(firmware.transmitted().empty());
  EXPECT_TRUE(firmware.command_log().empty());
}

TEST_F(UsbFrontEnd, ReceivedFramesAndInformationFollowWaitingAnswers) {
  Bytes rx(60, 0);
  rx[0] = 0x00;
  rx[1] = 0x20;  // RFC 1042 status
  rx[44] = 2;
  rx.push_back(0xAB);
  rx.push_back(0xCD);
  // The frame and the information record wait inside the firmware; the exchange below drains them
  // after the command's answer.
  ASSERT_TRUE(firmware.deliver_frame(rx));
  const std::uint16_t link[] = {0x0001};
  ASSERT_TRUE(firmware.deliver_information(0xF200, link));
  const auto out = exchange(le({0x0001, core::cmd::kEnable, 0, 0, 0}));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], le({0x8001, 0x0001, 0, 0, 0}));
  // Information message: type 0x8000, length 2 (id plus one word), id 0xF200, value.
  EXPECT_EQ(out[1], le({0x8000, 2, 0xF200, 0x0001}));
  EXPECT_EQ(out[2], rx);
  EXPECT_TRUE(drain().empty()) << "each was handed over once";
}

TEST_F(UsbFrontEnd, InterruptEndpointStaysSilentAndOtherOutEndpointsStall) {
  ASSERT_TRUE(firmware.deliver_information(0xF200, std::vector<std::uint16_t>{1}));
  EXPECT_FALSE(front_end.send(sim::MacUsbFrontEnd::kInterrupt));
  // Only bulk OUT takes messages; endpoint 0x04 stalls.
  EXPECT_EQ(front_end.receive(0x04, le({0x0001, 1, 0, 0, 0})), platform::USBD_STATUS_STALL_PID);
}

// Through the bus: what the driver's transfers see.
struct OnTheBus : ::testing::Test {
  platform::UsbBus bus;
  sim::UsbAdapter adapter{bus};
  std::vector<platform::UsbPipeInfo> pipes;

  void SetUp() override {
    adapter.insert();
    auto p = bus.select_configuration(1, 4096);
    ASSERT_TRUE(p);
    pipes = *p;
  }
  struct Transfer {
    // Each transfer owns a buffer of 3008 bytes, a whole number of 64-byte packets.
    Bytes space = Bytes(3008);
    platform::UsbTransfer t;
    std::atomic<int> done{0};
  };
  // `x` must stay alive until its completion runs, since the callback holds a reference to it.
  void submit(Transfer& x, platform::UsbPipeHandle pipe, const Bytes& out = {}) {
    x.t.pipe = pipe;
    if (!out.empty()) std::copy(out.begin(), out.end(), x.space.begin());
    x.t.buffer = x.space;
    // An IN transfer asks for the whole buffer; an OUT transfer sends the message padded to whole
    // packets.
    x.t.length = out.empty() ? x.space.size() : padded(out).size();
    x.t.on_complete = [&x](platform::UsbTransfer&) { ++x.done; };
    bus.submit(x.t);
  }
};

TEST_F(OnTheBus, TheConfigurationHasBulkInBulkOutAndInterrupt) {
  ASSERT_EQ(pipes.size(), 3u);
  EXPECT_TRUE(pipes[0].is_in());
  EXPECT_EQ(pipes[0].type, platform::UsbTransferType::Bulk);
  EXPECT_FALSE(pipes[1].is_in());
  EXPECT_EQ(pipes[1].max_packet, 64);
  EXPECT_EQ(pipes[2].type, platform::UsbTransferType::Interrupt);
}

TEST_F(OnTheBus, AnAnswerOfTheWrongTypeArrivesAsSent) {
  adapter.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& f) {
    // The hook rewrites the low byte of each answer's type to 0x02 before sending, so 0x8001
    // arrives as 0x8002: the bus passes it on unchanged.
    f.on_answer = [](Bytes& m) { m[0] = 0x02; };
  });
  Transfer read, write;
  submit(read, pipes[0].handle);
  submit(write, pipes[1].handle, le({0x0001, core::cmd::kEnable, 0, 0, 0}));
  bus.settle();
  ASSERT_EQ(read.done, 1);
  EXPECT_EQ(Bytes(read.space.begin(), read.space.begin() + 10), le({0x8002, 0x0001, 0, 0, 0}));
}

TEST_F(OnTheBus, UnpluggedWhileAnAnswerIsAwaited) {
  adapter.firmware().set_never_completes(core::cmd::kEnable, true);
  Transfer read, write;
  submit(read, pipes[0].handle);
  submit(write, pipes[1].handle, le({0x0001, core::cmd::kEnable, 0, 0, 0}));
  bus.settle();
  // The write completes at once; the read waits for an answer that never comes.
  EXPECT_EQ(write.done, 1);
  EXPECT_EQ(read.done, 0);
  adapter.remove();
  bus.settle();
  // Pulling the adapter completes the waiting read with STATUS_DEVICE_NOT_CONNECTED.
  EXPECT_EQ(read.done, 1);
  EXPECT_EQ(read.t.irp_status, platform::STATUS_DEVICE_NOT_CONNECTED);
  // Back in, the firmware's state is kept.
  adapter.insert();
  EXPECT_EQ(adapter.firmware().command_log().size(), 1u);
}

TEST_F(OnTheBus, FramesFromTheAirWakeAWaitingRead) {
  Transfer read;
  submit(read, pipes[0].handle);
  bus.settle();
  EXPECT_EQ(read.done, 0);
  adapter.with_firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) {
    // Delivering through with_firmware lets the bus look for the new message afterwards and
    // complete the waiting read.
    f.deliver_information(0xF200, std::vector<std::uint16_t>{4});
  });
  bus.settle();
  ASSERT_EQ(read.done, 1);
  EXPECT_EQ(Bytes(read.space.begin(), read.space.begin() + static_cast<std::ptrdiff_t>(read.t.actual)),
            le({0x8000, 2, 0xF200, 4}));
}

}  // namespace
