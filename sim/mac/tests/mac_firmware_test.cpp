/*
 * Drives MacFirmware directly on a clock the test advances by hand. It checks command timing and
 * failures, buffer queues, statistics reports, interrupts, records, rate selection and
 * programming. A second fixture puts two register front-ends, one port-mapped and one
 * memory-mapped, over the same firmware and clock to check removal, the auxiliary port, buffer
 * paths and string I/O. The last test plugs a PcCard into an I/O bus, where stalls move device
 * time.
 */
#include "sim/mac/mac_firmware.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"
#include "sim/mac/mac_register_front_end.h"
#include "sim/mac/pc_card.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace reg = core::reg;
namespace ev = core::ev;

namespace {

// The firmware on a clock the test moves by hand.
struct Firmware : ::testing::Test {
  // Starts at 0 and moves only when a test adds to it; the firmware reads it through the lambda.
  platform::TimePoint now{0};
  sim::MacFirmware fw{[this] { return now; }};

  // Issues a command and lets it finish; returns its status.
  std::uint16_t run(std::uint16_t code, std::uint16_t p0 = 0, std::uint16_t p1 = 0, std::uint16_t p2 = 0) {
    // Assumes every command under test finishes within 10 ms of device time; acknowledging
    // completion leaves the next command's event clean.
    fw.issue(code, p0, p1, p2);
    now += 10ms;
    EXPECT_NE(fw.event_status() & ev::kCommandCompleted, 0) << "command " << code;
    fw.acknowledge(ev::kCommandCompleted);
    return fw.status();
  }
  std::uint16_t allocate() {
    // Acknowledging the allocation event lets the next allocate read a fresh id.
    EXPECT_EQ(run(core::cmd::kAllocate, 1600) & core::kStatusFailureMask, 0);
    const std::uint16_t id = fw.allocation_buffer_id();
    fw.acknowledge(ev::kAllocation);
    return id;
  }
  void put(std::uint16_t id, std::uint32_t at, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) fw.write_byte(id, at + static_cast<std::uint32_t>(i), bytes[i]);
  }
  Bytes get(std::uint16_t id, std::uint32_t at, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = fw.read_byte(id, at + static_cast<std::uint32_t>(i));
    return out;
  }
};

TEST_F(Firmware, CommandRunsForItsDeviceTimeThenCompletes) {
  // With a 100 µs duration, the command is still busy at 99 µs, so the Disable issued then is
  // refused and the log holds only Enable. At 100 µs completion shows, and the status equals the
  // command code.
  fw.set_command_duration(core::cmd::kEnable, 100us);
  fw.issue(core::cmd::kEnable, 0, 0, 0);
  now += 99us;
  EXPECT_TRUE(fw.busy());
  EXPECT_EQ(fw.event_status() & ev::kCommandCompleted, 0);
  fw.issue(core::cmd::kDisable, 0, 0, 0);  // not accepted while busy
  now += 1us;
  EXPECT_FALSE(fw.busy());
  EXPECT_NE(fw.event_status() & ev::kCommandCompleted, 0);
  EXPECT_TRUE(fw.port_enabled());
  EXPECT_EQ(fw.status(), core::cmd::kEnable);
  ASSERT_EQ(fw.command_log().size(), 1u);
}

TEST_F(Firmware, UnknownCommandAndInjectedFailureCarryFailureBits) {
  EXPECT_NE(run(0x0077) & core::kStatusFailureMask, 0);
  fw.fail_command(core::cmd::kEnable, 0x2A00);
  // The injected code is ORed with the command code, 0x2A00 | 0x0001 = 0x2A01, and the failed
  // Enable leaves the port down; injecting 0 restores success.
  EXPECT_EQ(run(core::cmd::kEnable), 0x2A01);
  EXPECT_FALSE(fw.port_enabled());
  fw.fail_command(core::cmd::kEnable, 0);
  EXPECT_EQ(run(core::cmd::kEnable), 0x0001);
}

TEST_F(Firmware, TransmittedBuffersComeBackInSendingOrder) {
  const std::uint16_t a = allocate(), b = allocate();
  ASSERT_NE(a, b);
  // The descriptor is 60 bytes with the data length at byte 44. A length of 3 gives a 63-byte
  // frame ending at 0xCC, so the fourth payload byte is not sent.
  Bytes descriptor(60, 0);
  descriptor[44] = 3;  // data length
  put(a, 0, descriptor);
  put(a, 60, {0xAA, 0xBB, 0xCC, 0xDD});
  run(core::cmd::kTransmit, a);
  // b is sent with no descriptor written and still shows up as the second transmitted frame.
  run(core::cmd::kTransmit, b);
  ASSERT_EQ(fw.transmitted().size(), 2u);
  EXPECT_EQ(fw.transmitted()[0].bytes.size(), 63u);
  EXPECT_EQ(fw.transmitted()[0].bytes.back(), 0xCC);
  // Sent buffers come back as allocation events in sending order: acknowledging a's event leaves
  // it raised with b's id.
  EXPECT_EQ(fw.allocation_buffer_id(), a);
  fw.acknowledge(ev::kAllocation);
  EXPECT_NE(fw.event_status() & ev::kAllocation, 0) << "the second is still to come";
  EXPECT_EQ(fw.allocation_buffer_id(), b);
  fw.acknowledge(ev::kAllocation);
  EXPECT_EQ(fw.event_status() & ev::kAllocation, 0);
  // A buffer that was never allocated cannot be sent.
  EXPECT_NE(run(core::cmd::kTransmit, 0x0F00) & core::kStatusFailureMask, 0);
}

TEST_F(Firmware, InitialiseForgetsBuffersAndPendingEvents) {
  const std::uint16_t id = allocate();
  run(core::cmd::kTransmit, id);
  fw.deliver_frame(Bytes(70, 1));
  run(core::cmd::kInitialise);
  EXPECT_EQ(fw.event_status(), 0);
  EXPECT_EQ(fw.allocated_buffers(), 0u);
  // The id allocated before Initialise is no longer valid.
  EXPECT_NE(run(core::cmd::kTransmit, id) & core::kStatusFailureMask, 0);
}

TEST_F(Firmware, InquireProducesTheStatisticsFrame) {
  for (std::size_t i = 0; i < 32; ++i) fw.statistics()[i] = static_cast<std::uint16_t>(100 + i);
  // The frame is a length word, a type word, then 32 counters from byte 4, so the last counter
  // sits at 4 + 31·2 = 66 and reads 100 + 31 = 131.
  run(core::cmd::kInquire, core::info::kStatistics);
  ASSERT_NE(fw.event_status() & ev::kInformation, 0);
  const std::uint16_t id = fw.information_buffer_id();
  const Bytes head = get(id, 0, 4);
  EXPECT_EQ(core::get_le16(head, 0), 33);  // counters plus the type word
  EXPECT_EQ(core::get_le16(head, 2), core::info::kStatistics);
  const Bytes last = get(id, 4 + 31 * 2, 2);
  EXPECT_EQ(core::get_le16(last, 0), 131);
  fw.acknowledge(ev::kInformation);
  // The next report counts from this one.
  fw.statistics()[31] += 2;
  run(core::cmd::kInquire, core::info::kStatistics);
  const std::uint16_t next = fw.information_buffer_id();
  // Counter 0 did not move and reads 0; counter 31 grew by 2 and reads 2.
  EXPECT_EQ(core::get_le16(get(next, 4, 2), 0), 0);
  EXPECT_EQ(core::get_le16(get(next, 4 + 31 * 2, 2), 0), 2);
  EXPECT_NE(run(core::cmd::kInquire, 0xF101) & core::kStatusFailureMask, 0);
}

TEST_F(Firmware, FrameBuffersRunOutAndComeBackWhenAcknowledged) {
  std::vector<std::uint16_t> ids;
  for (std::size_t i = 0; i < sim::MacFirmware::kFrameBuffers; ++i) {
    // Each frame is marked by its first byte, so arrival order can be checked after
    // acknowledgements.
    ASSERT_TRUE(fw.deliver_frame(Bytes(64, static_cast<std::uint8_t>(i))));
  }
  EXPECT_FALSE(fw.deliver_frame(Bytes(64, 0xFF))) << "no buffer left: lost";
  const std::uint16_t first = fw.receive_buffer_id();
  EXPECT_EQ(get(first, 0, 1)[0], 0);
  // Acknowledging the receive event frees the first buffer and exposes the next frame, which
  // leaves room for one more delivery.
  fw.acknowledge(ev::kReceive);
  EXPECT_EQ(get(fw.receive_buffer_id(), 0, 1)[0], 1) << "frames come in arrival order";
  EXPECT_TRUE(fw.deliver_frame(Bytes(64, 0x55)));
}

TEST_F(Firmware, InterruptLineRisesForEnabledEventsOnly) {
  int interrupts = 0;
  fw.on_interrupt = [&] { ++interrupts; };
  fw.set_interrupt_enable(core::kInterruptMask);
  run(core::cmd::kEnable);
  // Enable raises only command completion, which the mask does not pass on; the allocation that
  // follows does.
  EXPECT_EQ(interrupts, 0) << "command completion is not an interrupt";
  run(core::cmd::kAllocate, 1600);
  EXPECT_EQ(interrupts, 1);
  EXPECT_TRUE(fw.interrupt_asserted());
  fw.deliver_information(core::info::kLinkStatus, std::vector<std::uint16_t>{1});
  // While the line is up, a further event adds to the status without another call.
  EXPECT_EQ(interrupts, 1) << "already asserted";
  // Masking and unmasking with events pending raises it again.
  fw.set_interrupt_enable(0);
  EXPECT_FALSE(fw.interrupt_asserted());
  fw.set_interrupt_enable(core::kInterruptMask);
  EXPECT_EQ(interrupts, 2);
  fw.acknowledge(ev::kAll);
  fw.acknowledge(ev::kAll);
  EXPECT_FALSE(fw.interrupt_asserted());
  // The raised bit is the dead-adapter one, outside the interrupt mask, so the status shows it but
  // the line stays down.
  fw.raise_events(0x0800);
  EXPECT_NE(fw.event_status() & ev::kDeadAdapter, 0);
  EXPECT_FALSE(fw.interrupt_asserted()) << "dead-adapter bits are not in the mask";
}

TEST_F(Firmware, RecordWindowReadsAndWritesRecords) {
  // Reading a record stages it in the buffer whose id is the record's id: a length word of 2 (the
  // id plus one value word), the id, then the value.
  run(core::cmd::kReadRecord, core::rid::kChannelMask);
  EXPECT_EQ(get(core::rid::kChannelMask, 0, 6), (Bytes{2, 0, 0x10, 0xFD, 0xFF, 0x07}));
  put(core::rid::kOwnChannel, 0, core::word_record(core::rid::kOwnChannel, 9).emit());
  // Writing commits the record staged in that buffer and logs the write once.
  EXPECT_EQ(run(core::cmd::kWriteRecord, core::rid::kOwnChannel) & core::kStatusFailureMask, 0);
  EXPECT_EQ(fw.record(core::rid::kOwnChannel), std::vector<std::uint16_t>{9});
  ASSERT_EQ(fw.record_log().size(), 1u);
  // Staged under one id, naming another: refused.
  put(core::rid::kApDensity, 0, core::word_record(core::rid::kAtimWindow, 1).emit());
  // The staged id must match the one the command names; a mismatch fails and creates no record.
  EXPECT_NE(run(core::cmd::kWriteRecord, core::rid::kApDensity) & core::kStatusFailureMask, 0);
  EXPECT_FALSE(fw.record(core::rid::kAtimWindow));
  EXPECT_NE(run(core::cmd::kReadRecord, 0xFD99) & core::kStatusFailureMask, 0);
}

TEST_F(Firmware, TheRateInUseIsTheFastestTheWrittenMaskAllows) {
  for (const auto& [mask, in_use] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x1, 0x1}, {0x2, 0x2}, {0x3, 0x2}, {0x4, 0x4}, {0x7, 0x4}, {0xF, 0x8}}) {
    put(core::rid::kTxRateMask, 0, core::word_record(core::rid::kTxRateMask, mask).emit());
    ASSERT_EQ(run(core::cmd::kWriteRecord, core::rid::kTxRateMask) & core::kStatusFailureMask, 0);
    EXPECT_EQ(fw.record(core::rid::kCurrentTxRate), std::vector<std::uint16_t>{in_use}) << "mask " << mask;
  }
}

TEST_F(Firmware, ProgramCommitNeedsProgramEnable) {
  EXPECT_NE(run(core::cmd::kProgramCommit) & core::kStatusFailureMask, 0);
  const std::uint32_t download = core::DownloadBuffer{sim::MacFirmware::kDownloadPage,
                                                      sim::MacFirmware::kDownloadOffset, 0}.address();
  fw.set_memory_word(download, 0x1111);
  fw.set_memory_word(download + 2, 0x2222);
  // The low word is 0x0000, the high word 0x0005 and the length 4, so two words are copied to
  // 0x50000 and the word at 0x50004 stays 0.
  run(core::cmd::kProgramEnable, 0x0000, 0x0005, 4);
  EXPECT_EQ(run(core::cmd::kProgramCommit) & core::kStatusFailureMask, 0);
  EXPECT_EQ(fw.memory_word(0x50000), 0x1111);
  EXPECT_EQ(fw.memory_word(0x50002), 0x2222);
  EXPECT_EQ(fw.memory_word(0x50004), 0);
}

// ---- register front-end

struct FrontEnd : Firmware {
  // Both front-ends share one firmware and clock, so a write through either reaches the same
  // state.
  sim::MacRegisterFrontEnd ports{fw, [this] { return now; }};
  sim::MacRegisterFrontEnd memory{fw, [this] { return now; }, sim::MacRegisterFrontEnd::Mapping::Memory};
};

TEST_F(FrontEnd, RemovedCardReadsAllOnesAndIgnoresWrites) {
  ports.set_removed(true);
  for (std::uint16_t r : {reg::kCommand, reg::kEventStatus, reg::kInterruptEnable, reg::kData0}) {
    EXPECT_EQ(ports.read16(r), 0xFFFF) << std::hex << r;
  }
  EXPECT_EQ(ports.read8(reg::kData0), 0xFF);
  ports.write16(reg::kCommand, core::cmd::kEnable);
  EXPECT_TRUE(fw.command_log().empty());
}

TEST_F(FrontEnd, AuxPortOpensOnlyWithTheKeys) {
  ports.write16(reg::kParam0, core::kAuxKey0);
  ports.write16(reg::kParam1, core::kAuxKey1);
  // The third key is wrong, so after 1 ms the control register reads 0.
  ports.write16(reg::kParam2, 0x0000);
  ports.write16(reg::kControl, core::kAuxControlEnable);
  now += 1ms;
  EXPECT_EQ(ports.read16(reg::kControl), 0);
  ports.write16(reg::kParam2, core::kAuxKey2);
  ports.write16(reg::kControl, core::kAuxControlEnable);
  EXPECT_EQ(ports.read16(reg::kControl), core::kAuxControlEnable) << "on its way";
  now += 1ms;
  // With all three keys, the control register shows enable at once and reads enabled after 1 ms of
  // device time.
  EXPECT_EQ(ports.read16(reg::kControl), core::kAuxControlEnabled);
  // Data moves at page << 7 | offset and steps by a word.
  ports.write16(reg::kAuxPage, 0x0012);
  ports.write16(reg::kAuxOffset, 0x0004);
  ports.write16(reg::kAuxData, 0xAAAA);
  ports.write16(reg::kAuxData, 0xBBBB);
  EXPECT_EQ(fw.memory_word(0x0904), 0xAAAA);
  EXPECT_EQ(fw.memory_word(0x0906), 0xBBBB);
}

TEST_F(FrontEnd, MemoryMappingDoublesEveryOffset) {
  // The memory mapping spans 128 bytes, twice the port offsets.
  EXPECT_EQ(memory.span(), 128u);
  memory.write16(reg::kInterruptEnable * 2, core::kInterruptMask);
  EXPECT_EQ(fw.interrupt_enable(), core::kInterruptMask);
  EXPECT_EQ(memory.read16(reg::kInterruptEnable * 2), core::kInterruptMask);
  // Between two registers there is nothing.
  EXPECT_EQ(memory.read16(reg::kInterruptEnable * 2 + 2), 0xFFFF);
}

TEST_F(FrontEnd, BufferPathsKeepTheirOwnPositions) {
  const std::uint16_t a = allocate(), b = allocate();
  put(a, 0, {1, 2, 3, 4});
  put(b, 0, {5, 6, 7, 8});
  ports.write16(reg::kSelect0, a);
  ports.write16(reg::kOffset0, 0);
  ports.write16(reg::kSelect1, b);
  ports.write16(reg::kOffset1, 2);
  // Setting an offset shows the busy bit until 1 ms of device time has passed; after that the
  // offset reads back plain.
  EXPECT_NE(ports.read16(reg::kOffset1) & core::kOffsetBusy, 0);
  now += 1ms;
  EXPECT_EQ(ports.read16(reg::kOffset1), 2);
  // Path 0 at offset 0 reads byte 1. Path 1 at offset 2 reads bytes 7 and 8 as 0x0807. Path 0 has
  // then moved one byte, so its next word is bytes 2 and 3, 0x0302.
  EXPECT_EQ(ports.read8(reg::kData0), 1);
  EXPECT_EQ(ports.read16(reg::kData1), 0x0807);
  EXPECT_EQ(ports.read16(reg::kData0), 0x0302) << "an 8-bit access moves one byte";
}

// String I/O through a data register moves a block of the buffer in one call:
// the same bytes, the same position afterwards and the same counts as the
// word-at-a-time accesses it stands for, including at the buffer's end.
TEST_F(FrontEnd, StringIoThroughADataRegisterIsTheSameAsWordAtATime) {
  const std::uint16_t id = allocate();
  Bytes pattern(sim::MacFirmware::kBufferBytes);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13 + 1);
  put(id, 0, pattern);
  ports.write16(reg::kSelect0, id);
  ports.write16(reg::kOffset0, 3);
  // Reads run 4 bytes past the end, where the buffer reads zeros.
  const std::size_t words = (pattern.size() - 3) / 2 + 2;
  std::vector<std::uint16_t> got(words);
  ports.read16_string(reg::kData0, got.data(), got.size());
  for (std::size_t i = 0; i < words; ++i) {
    const std::size_t at = 3 + 2 * i;
    const std::uint8_t lo = at < pattern.size() ? pattern[at] : 0;
    const std::uint8_t hi = at + 1 < pattern.size() ? pattern[at + 1] : 0;
    ASSERT_EQ(got[i], lo | hi << 8) << "word " << i;
  }
  // Each string element counts as one read of the register.
  EXPECT_EQ(ports.reads(reg::kData0), words);
  EXPECT_EQ(ports.read8(reg::kData0), 0) << "the position moved past every word";

  // Writes: the words land little-endian; what runs past the end is dropped.
  const std::vector<std::uint16_t> out = {0x2211, 0x4433, 0x6655};
  // Starting 4 bytes before the end, two words fill the last four bytes and the third is dropped,
  // yet the third still counts as a write and is the last value written.
  ports.write16(reg::kOffset0, static_cast<std::uint16_t>(sim::MacFirmware::kBufferBytes - 4));
  ports.write16_string(reg::kData0, out.data(), out.size());
  EXPECT_EQ(get(id, sim::MacFirmware::kBufferBytes - 4, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(ports.writes(reg::kData0), 3u);
  EXPECT_EQ(ports.last_written(reg::kData0), 0x6655);
}

TEST_F(FrontEnd, StringIoStagesRecordsAndShowsACorruptReadBack) {
  const Bytes record = core::word_record(core::rid::kOwnChannel, 9).emit();
  std::vector<std::uint16_t> words(record.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(record[2 * i] | record[2 * i + 1] << 8);
  fw.set_readback_corrupt(core::rid::kOwnChannel, true);
  ports.write16(reg::kSelect1, core::rid::kOwnChannel);
  ports.write16(reg::kOffset1, 0);
  // The record's words go into the buffer named by its id in one string write; the offset is then
  // reset to read them back.
  ports.write16_string(reg::kData1, words.data(), words.size());
  ports.write16(reg::kOffset1, 0);
  std::vector<std::uint16_t> back(words.size());
  ports.read16_string(reg::kData1, back.data(), back.size());
  EXPECT_EQ(std::vector<std::uint16_t>(back.begin(), back.end() - 1), std::vector<std::uint16_t>(words.begin(), words.end() - 1));
  EXPECT_EQ(back.back(), words.back() ^ 0xFF00) << "the record's last byte reads back inverted";
  // After removal, string reads fill every word with 0xFFFF, as single reads do.
  ports.set_removed(true);
  ports.read16_string(reg::kData1, back.data(), back.size());
  for (auto w : back) EXPECT_EQ(w, 0xFFFF);
}

TEST(PcCard, PullingTheCardLeavesAnEmptySlotAndReinsertingKeepsItsState) {
  platform::VirtualLoop loop;
  platform::IoBus bus(loop);
  sim::PcCard card(bus, 0x300);
  // Register accesses reach the card through the bus at base plus register offset.
  bus.write_ushort(0x300 + reg::kInterruptEnable, core::kInterruptMask);
  card.remove();
  EXPECT_EQ(bus.read_ushort(0x300 + reg::kEventStatus), 0xFFFF);
  EXPECT_EQ(bus.read_ushort(0x300 + reg::kInterruptEnable), 0xFFFF);
  ASSERT_TRUE(card.insert());
  // Reinsertion reattaches the same front-end, so the interrupt mask written before removal reads
  // back.
  EXPECT_EQ(bus.read_ushort(0x300 + reg::kInterruptEnable), core::kInterruptMask);
  // Device time is the bus's: a command finishes after enough stalls.
  bus.write_ushort(0x300 + reg::kCommand, core::cmd::kEnable);
  // The command register shows busy until a 1 ms stall moves the bus's time; it then reads 0 and
  // Enable has taken effect.
  EXPECT_EQ(bus.read_ushort(0x300 + reg::kCommand), core::kCommandBusy);
  bus.stall(1ms);
  EXPECT_EQ(bus.read_ushort(0x300 + reg::kCommand), 0);
  EXPECT_TRUE(card.firmware().port_enabled());
}

}  // namespace
