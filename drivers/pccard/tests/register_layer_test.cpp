#include "drivers/pccard/register_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/bus/io_bus.h"
#include "platform/loop/loop.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_register_front_end.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using pccard::BusMode;
namespace reg = core::reg;

namespace {

// A register layer wired to the substitute controller on a virtual clock.
// Device time only moves with the layer's stalls.
struct Rig {
  static constexpr std::uint64_t kBase = 0x300;

  explicit Rig(BusMode mode = BusMode::Ports)
      : front(firmware, clock(), mode == BusMode::Pci ? sim::MacRegisterFrontEnd::Mapping::Memory
                                                      : sim::MacRegisterFrontEnd::Mapping::Ports),
        layer(bus, kBase, mode) {
    bus.attach(kBase, front.span(), front);
  }
  sim::Clock clock() {
    return [this] { return bus.now(); };
  }
  // Device time a call took, in 10 µs polls.
  std::int64_t polls_during(const std::function<void()>& f) {
    const auto before = bus.now();
    f();
    return (bus.now() - before) / 10us;
  }

  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  sim::MacFirmware firmware{clock()};
  sim::MacRegisterFrontEnd front;
  pccard::RegisterLayer layer;
};

Bytes pattern(std::size_t n, std::uint8_t seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// ---- command protocol

TEST(CommandProtocol, WritesOnlyTheParametersACommandTakesThenAcknowledges) {
  Rig rig;
  ASSERT_TRUE(rig.layer.command(core::commands::enable()));
  EXPECT_EQ(rig.front.writes(reg::kParam0), 0u);
  ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
  EXPECT_EQ(rig.front.writes(reg::kParam0), 1u);
  EXPECT_EQ(rig.front.writes(reg::kParam1), 0u);
  EXPECT_EQ(rig.front.last_written(reg::kParam0), 1600);
  ASSERT_EQ(rig.firmware.command_log().size(), 2u);
  EXPECT_EQ(rig.firmware.command_log()[1].code, core::cmd::kAllocate);
  // Completion was acknowledged; the allocation event is left to its handler.
  EXPECT_EQ(rig.front.last_written(reg::kEventAck), core::ev::kCommandCompleted);
  EXPECT_EQ(rig.layer.event_status() & core::ev::kCommandCompleted, 0);
  EXPECT_NE(rig.layer.event_status() & core::ev::kAllocation, 0);
}

TEST(CommandProtocol, BusyRegisterThatNeverClearsFailsWithoutIssuing) {
  Rig rig;
  rig.firmware.set_stuck_busy(true);
  const auto polls = rig.polls_during([&] { EXPECT_FALSE(rig.layer.command(core::commands::enable())); });
  EXPECT_EQ(polls, 10000);
  EXPECT_EQ(rig.front.reads(reg::kCommand), 10000u);
  EXPECT_EQ(rig.front.writes(reg::kCommand), 0u);
  EXPECT_TRUE(rig.firmware.command_log().empty());
}

TEST(CommandProtocol, CommandThatNeverCompletesFailsAfterItsPollLimit) {
  struct Case {
    std::uint32_t timeout_ms;
    std::int64_t polls;
  } cases[] = {{0, 1000}, {5, 1000}, {10, 1000}, {200, 20000}};
  for (const Case& c : cases) {
    Rig rig;
    rig.firmware.set_never_completes(core::cmd::kInquire, true);
    core::Command inquire = core::commands::inquire();
    inquire.timeout_ms = c.timeout_ms;
    const auto polls = rig.polls_during([&] { EXPECT_FALSE(rig.layer.command(inquire)); });
    EXPECT_EQ(polls, c.polls) << "timeout " << c.timeout_ms;
    EXPECT_EQ(rig.front.reads(reg::kEventStatus), static_cast<std::uint64_t>(c.polls));
    EXPECT_EQ(rig.front.writes(reg::kEventAck), 0u) << "nothing acknowledged";
  }
}

TEST(CommandProtocol, FailureBitsInTheStatusFailTheCommand) {
  for (std::uint16_t bits : {0x0100, 0x4000, 0x7F00}) {
    Rig rig;
    rig.firmware.fail_command(core::cmd::kEnable, bits);
    EXPECT_FALSE(rig.layer.command(core::commands::enable())) << std::hex << bits;
    EXPECT_FALSE(rig.firmware.port_enabled());
    EXPECT_EQ(rig.front.last_written(reg::kEventAck), core::ev::kCommandCompleted);
  }
}

TEST(CommandProtocol, RawCommandReturnsStatusAndResponsesAndWaitsTwoSeconds) {
  Rig rig;
  const core::RawCommandResult r = rig.layer.raw_command(core::cmd::kAllocate, 1600, 7, 9);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status & 0xFF, core::cmd::kAllocate);
  EXPECT_EQ(r.responses[0], rig.layer.allocation_buffer_id());
  EXPECT_EQ(rig.front.last_written(reg::kParam2), 9);

  rig.firmware.fail_command(core::cmd::kEnable, 0x0300);
  const core::RawCommandResult failed = rig.layer.raw_command(core::cmd::kEnable, 0, 0, 0);
  EXPECT_TRUE(failed.completed);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status & core::kStatusFailureMask, 0x0300);

  rig.firmware.set_never_completes(core::cmd::kDisable, true);
  core::RawCommandResult lost;
  EXPECT_EQ(rig.polls_during([&] { lost = rig.layer.raw_command(core::cmd::kDisable, 0, 0, 0); }), 200000);
  EXPECT_FALSE(lost.completed);
}

TEST(CommandProtocol, CommandTakesDeviceTimeFromStalls) {
  Rig rig;
  rig.firmware.set_command_duration(core::cmd::kEnable, 95us);
  // Completion is seen on the poll after 95 µs of stalls: 10 polls, 10 stalls
  // minus the last.
  EXPECT_EQ(rig.polls_during([&] { EXPECT_TRUE(rig.layer.command(core::commands::enable())); }), 10);
}

TEST(CommandProtocol, WaitForTheBusyBitAfterBringUp) {
  Rig rig;
  rig.firmware.set_stuck_busy(true);
  EXPECT_EQ(rig.polls_during([&] { EXPECT_FALSE(rig.layer.wait_not_busy(core::kBringUpIdlePolls)); }), 100000);
  rig.firmware.set_stuck_busy(false);
  EXPECT_TRUE(rig.layer.wait_not_busy(core::kBringUpIdlePolls));
}

// ---- records

TEST(RecordRead, ReadsTheWholeRecordIntoTheCallersBuffer) {
  Rig rig;
  Bytes buffer(64, 0xEE);
  const core::RecordReadResult r = rig.layer.read_record(core::rid::kFirmwareVersion, buffer);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.size, 12u);
  EXPECT_THAT(Bytes(buffer.begin(), buffer.begin() + 12),
              ::testing::ElementsAre(5, 0, 0x20, 0xFD, 0x1F, 0, 3, 0, 1, 0, 7, 0));
  EXPECT_EQ(buffer[12], 0xEE) << "nothing written past the record";
}

TEST(RecordRead, BufferOfFiveBytesOrLessAsksForSixWithoutTouchingTheCard) {
  Rig rig;
  for (std::size_t size : {0u, 1u, 5u}) {
    Bytes buffer(size);
    const auto accesses = rig.bus.accesses();
    const core::RecordReadResult r = rig.layer.read_record(core::rid::kPortStatus, buffer);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.needed, 6u);
    EXPECT_EQ(rig.bus.accesses(), accesses);
  }
}

TEST(RecordRead, BufferTooSmallForTheStoredRecordReportsItsSize) {
  Rig rig;
  // Identity record: 1 + 1 + 9 data words, 24 bytes in all.
  const std::size_t size = core::record_size(static_cast<std::uint16_t>(rig.firmware.record(0xFFFF)->size() + 1));
  Bytes small(size - 1);
  const core::RecordReadResult r = rig.layer.read_record(core::rid::kIdentity, small);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.needed, size);
  // A buffer of the size asked for is enough.
  Bytes exact(r.needed);
  EXPECT_TRUE(rig.layer.read_record(core::rid::kIdentity, exact).ok);
  // Also for a one-word record in the smallest buffer allowed.
  Bytes six(6);
  const core::RecordReadResult port = rig.layer.read_record(core::rid::kPortStatus, six);
  EXPECT_TRUE(port.ok);
  EXPECT_EQ(port.size, 6u);
}

TEST(RecordRead, FailsOnMissingRecordWrongIdOrZeroLength) {
  {
    Rig rig;
    rig.firmware.remove_record(core::rid::kWepCapable);
    Bytes buffer(16);
    EXPECT_FALSE(rig.layer.read_record(core::rid::kWepCapable, buffer).ok);
    EXPECT_EQ(rig.layer.read_record(core::rid::kWepCapable, buffer).needed, 0u);
  }
  {
    Rig rig;
    rig.firmware.override_record_header(core::rid::kChannelMask, std::nullopt, core::rid::kRegulatoryDomains);
    Bytes buffer(16);
    EXPECT_FALSE(rig.layer.read_record(core::rid::kChannelMask, buffer).ok);
  }
  {
    Rig rig;
    rig.firmware.override_record_header(core::rid::kChannelMask, 0, std::nullopt);
    Bytes buffer(16);
    EXPECT_FALSE(rig.layer.read_record(core::rid::kChannelMask, buffer).ok);
  }
}

TEST(RecordWrite, WritesReadsBackAndCommits) {
  Rig rig;
  const core::Record ssid = core::ssid_record(core::rid::kDesiredSsid, "corridor");
  ASSERT_TRUE(rig.layer.put_record(ssid));
  ASSERT_EQ(rig.firmware.record_log().size(), 1u);
  EXPECT_EQ(rig.firmware.record_log()[0].id, core::rid::kDesiredSsid);
  EXPECT_EQ(rig.firmware.record(core::rid::kDesiredSsid), ssid.data);
  // And the record reads back through the read path.
  auto back = rig.layer.get_record(core::rid::kDesiredSsid);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data, ssid.data);
  EXPECT_EQ(rig.layer.record_write_retries(), 0u);
}

TEST(RecordWrite, ReadBackMismatchIsCountedAndNotCommitted) {
  Rig rig;
  rig.firmware.set_readback_corrupt(core::rid::kOwnChannel, true);
  const auto before = rig.firmware.record(core::rid::kOwnChannel);
  EXPECT_FALSE(rig.layer.put_word(core::rid::kOwnChannel, 6));
  EXPECT_FALSE(rig.layer.put_word(core::rid::kOwnChannel, 6));
  EXPECT_EQ(rig.layer.record_write_retries(), 2u);
  EXPECT_EQ(rig.firmware.record(core::rid::kOwnChannel), before);
  for (const sim::IssuedCommand& c : rig.firmware.command_log()) EXPECT_NE(c.code, core::cmd::kWriteRecord);
  // Other records are not affected.
  EXPECT_TRUE(rig.layer.put_word(core::rid::kRtsThreshold, 500));
}

TEST(RecordWrite, RecordWhoseLengthOverrunsTheBufferIsRefused) {
  Rig rig;
  Bytes record = core::word_record(core::rid::kOwnChannel, 3).emit();
  record[0] = 9;  // claims 9 words in a 6-byte buffer
  const auto accesses = rig.bus.accesses();
  EXPECT_FALSE(rig.layer.write_record(record));
  EXPECT_EQ(rig.bus.accesses(), accesses);
}

TEST(RecordWrite, FirmwareRefusalFailsTheWrite) {
  Rig rig;
  // Information records belong to the firmware.
  EXPECT_FALSE(rig.layer.put_word(core::rid::kPortStatus, 3));
  EXPECT_EQ(rig.layer.record_write_retries(), 0u);
}

// ---- device gone

TEST(DeviceGone, NothingTouchesTheRegisters) {
  Rig rig;
  rig.layer.set_device_gone(true);
  const Bytes data = pattern(8);
  Bytes buffer(32);
  const auto accesses = rig.bus.accesses();
  const std::vector<std::pair<std::string, std::function<bool()>>> ops = {
      {"command", [&] { return rig.layer.command(core::commands::enable()); }},
      {"raw command", [&] { return rig.layer.raw_command(core::cmd::kEnable, 0, 0, 0).completed; }},
      {"read record", [&] { return rig.layer.read_record(core::rid::kPortStatus, buffer).ok; }},
      {"write record", [&] { return rig.layer.put_word(core::rid::kOwnChannel, 3); }},
      {"read buffer", [&] { return rig.layer.read_buffer(0x0100, 0, buffer); }},
      {"write buffer", [&] { return rig.layer.write_buffer(0x0100, 0, data); }},
      {"take path", [&] { return rig.layer.take_path().has_value(); }},
      {"aux enable", [&] { return rig.layer.aux_enable(); }},
      {"aux disable", [&] { return rig.layer.aux_disable(); }},
      {"aux read", [&] { return rig.layer.aux_read(0x1000, buffer); }},
      {"aux write", [&] { return rig.layer.aux_write(0x1000, data); }},
      {"wait event", [&] { return rig.layer.wait_event(core::ev::kAllocation, 100); }},
      {"wait not busy", [&] { return rig.layer.wait_not_busy(100); }},
      {"config memory read", [&] { return rig.layer.config_memory_read(buffer); }},
  };
  for (const auto& [name, op] : ops) EXPECT_FALSE(op()) << name;
  EXPECT_EQ(rig.layer.event_status(), 0xFFFF) << "reads answer like a removed card";
  rig.layer.acknowledge_events(0xFFFF);
  EXPECT_EQ(rig.bus.accesses(), accesses);
}

TEST(DeviceGone, RemovedCardFailsCommandsAndReadsAllOnes) {
  Rig rig;
  rig.front.set_removed(true);
  EXPECT_EQ(rig.layer.event_status() & rig.layer.interrupt_enable(), 0xFFFF);
  // The busy bit reads set: the command is never written.
  EXPECT_FALSE(rig.layer.command(core::commands::enable()));
  Bytes buffer(16);
  EXPECT_FALSE(rig.layer.read_record(core::rid::kPortStatus, buffer).ok);
}

// ---- buffer access

TEST(BufferAccess, OddOffsetsAndLengthsRoundTripBytesIntact) {
  struct Case {
    std::uint16_t write_offset;
    std::size_t write_length;
    std::uint16_t read_offset;
    std::size_t read_length;
    std::uint32_t odd_starts;
    std::uint32_t odd_ends;
  } cases[] = {
      {0, 16, 0, 16, 0, 0},  // even everything
      {0, 17, 0, 17, 0, 2},  // odd length both ways
      {4, 9, 5, 8, 1, 2},    // odd read start: the word before is read and halved
      {2, 10, 7, 3, 1, 0},   // odd start, odd count: even remainder
      {0, 1, 0, 1, 0, 2},    // single byte
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
    const std::uint16_t id = rig.layer.allocation_buffer_id();
    const Bytes data = pattern(c.write_length, static_cast<std::uint8_t>(c.write_offset + 3));
    ASSERT_TRUE(rig.layer.write_buffer(id, c.write_offset, data));
    Bytes got(c.read_length, 0xEE);
    ASSERT_TRUE(rig.layer.read_buffer(id, c.read_offset, got));
    const Bytes stored = rig.firmware.buffer(id);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin() + c.write_offset))
        << "write at " << c.write_offset;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), stored.begin() + c.read_offset)) << "read at " << c.read_offset;
    EXPECT_EQ(rig.layer.path_counters().odd_starts, c.odd_starts);
    EXPECT_EQ(rig.layer.path_counters().odd_ends, c.odd_ends);
    // Neighbours of the written range are untouched.
    if (c.write_offset > 0) {
      EXPECT_EQ(stored[c.write_offset - 1], 0);
    }
    EXPECT_EQ(stored[c.write_offset + c.write_length], 0);
  }
}

TEST(BufferAccess, WriteAtAnOddOffsetFails) {
  Rig rig;
  const auto accesses = rig.bus.accesses();
  EXPECT_FALSE(rig.layer.write_buffer(0x0100, 3, pattern(4)));
  EXPECT_EQ(rig.bus.accesses(), accesses);
}

TEST(BufferAccess, PathZeroFirstThenOneThenNone) {
  Rig rig;
  auto first = rig.layer.take_path();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index(), 0);
  {
    Bytes buffer(4);
    // Runs on path 1 while path 0 is held.
    EXPECT_TRUE(rig.layer.read_buffer(0x0100, 0, buffer));
    EXPECT_EQ(rig.front.writes(reg::kSelect1), 1u);
    auto second = rig.layer.take_path();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index(), 1);
    const auto accesses = rig.bus.accesses();
    EXPECT_FALSE(rig.layer.read_buffer(0x0100, 0, buffer)) << "both paths busy";
    EXPECT_FALSE(rig.layer.write_buffer(0x0100, 0, buffer));
    EXPECT_EQ(rig.bus.accesses(), accesses);
  }
  EXPECT_EQ(rig.layer.path_counters().uses[0], 1u);
  EXPECT_EQ(rig.layer.path_counters().uses[1], 2u);
  first.reset();
  auto again = rig.layer.take_path();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->index(), 0);
}

TEST(BufferAccess, PathStuckBusyFailsAfter5000PollsAndIsReleased) {
  Rig rig;
  rig.front.set_path_stuck_busy(0, true);
  Bytes buffer(4);
  EXPECT_EQ(rig.polls_during([&] { EXPECT_FALSE(rig.layer.read_buffer(0x0100, 0, buffer)); }), 5000);
  rig.front.set_path_stuck_busy(0, false);
  EXPECT_TRUE(rig.layer.read_buffer(0x0100, 0, buffer));
  EXPECT_EQ(rig.layer.path_counters().uses[0], 2u) << "path 0 came back after the failure";
  EXPECT_EQ(rig.layer.path_counters().uses[1], 0u);
}

TEST(BufferAccess, PathPositioningTakesDeviceTime) {
  Rig rig;
  rig.front.set_positioning_time(45us);
  Bytes buffer(2);
  EXPECT_EQ(rig.polls_during([&] { EXPECT_TRUE(rig.layer.read_buffer(0x0100, 0, buffer)); }), 5);
}

TEST(FrameWrite, FrameThenCheckWordAtTheNextEvenOffset) {
  Rig rig;
  ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
  const std::uint16_t id = rig.layer.allocation_buffer_id();
  const Bytes frame = pattern(61);
  EXPECT_EQ(rig.layer.write_frame(id, frame, 0xC0DE), pccard::FrameWriteResult::Written);
  const Bytes stored = rig.firmware.buffer(id);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), stored.begin()));
  EXPECT_THAT(Bytes(stored.begin() + 61, stored.begin() + 71),
              ::testing::ElementsAre(0, 0xDE, 0xC0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(rig.layer.path_counters().uses[0], 1u) << "one path for the whole frame";
  EXPECT_TRUE(rig.layer.take_path()) << "and released";
}

TEST(FrameWrite, CheckWordThatDoesNotComeBackIsAMismatch) {
  Rig rig;
  ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
  const std::uint16_t id = rig.layer.allocation_buffer_id();
  // The check word falls past the end of the firmware buffer and is lost.
  const Bytes frame = pattern(sim::MacFirmware::kBufferBytes);
  EXPECT_EQ(rig.layer.write_frame(id, frame, 0x1234), pccard::FrameWriteResult::CheckMismatch);
  rig.front.set_path_stuck_busy(0, true);
  EXPECT_EQ(rig.layer.write_frame(id, pattern(60), 0x1235), pccard::FrameWriteResult::Failed);
}

// ---- events

TEST(Events, WaitEventSeesTheAllocationAndLeavesItPending) {
  Rig rig;
  ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
  EXPECT_TRUE(rig.layer.wait_event(core::ev::kAllocation, core::kAllocationPolls));
  const std::uint16_t id = rig.layer.allocation_buffer_id();
  EXPECT_NE(id, 0);
  rig.layer.acknowledge_events(core::ev::kAllocation);
  EXPECT_EQ(rig.polls_during([&] { EXPECT_FALSE(rig.layer.wait_event(core::ev::kAllocation, 10000)); }), 10000);
}

TEST(Events, DisableSequenceMasksDisablesAndAcknowledgesAll) {
  Rig rig;
  ASSERT_TRUE(rig.layer.command(core::commands::enable()));
  rig.layer.set_interrupt_enable(core::kInterruptMask);
  rig.firmware.raise_events(core::ev::kInformation);
  EXPECT_TRUE(rig.layer.disable_adapter());
  EXPECT_EQ(rig.layer.interrupt_enable(), 0);
  EXPECT_FALSE(rig.firmware.port_enabled());
  EXPECT_EQ(rig.front.last_written(reg::kEventAck), 0xFFFF);
  EXPECT_EQ(rig.layer.event_status(), 0);
}

// ---- auxiliary port and adapter memory

TEST(AuxPort, EnableAndDisableFollowTheControlRegister) {
  Rig rig;
  rig.front.set_aux_transition_time(100us);
  // Opening takes the transition time: 10 polls of the control register.
  EXPECT_EQ(rig.polls_during([&] { EXPECT_TRUE(rig.layer.aux_enable()); }), 10);
  EXPECT_TRUE(rig.front.aux_enabled());
  EXPECT_EQ(rig.front.last_written(reg::kParam0), core::kAuxKey0);
  EXPECT_EQ(rig.front.last_written(reg::kParam1), core::kAuxKey1);
  EXPECT_EQ(rig.front.last_written(reg::kParam2), core::kAuxKey2);
  const auto control_writes = rig.front.writes(reg::kControl);
  EXPECT_TRUE(rig.layer.aux_enable()) << "already open";
  EXPECT_EQ(rig.front.writes(reg::kControl), control_writes);
  EXPECT_TRUE(rig.layer.aux_disable());
  EXPECT_FALSE(rig.front.aux_enabled());
  EXPECT_TRUE(rig.layer.aux_disable()) << "already closed";
  EXPECT_EQ(rig.front.writes(reg::kControl), control_writes + 1);
}

TEST(AuxPort, EnableWaitsOutATransitionAndFailsWhenItNeverEnds) {
  Rig rig;
  rig.front.set_aux_transition_time(200us);
  ASSERT_TRUE(rig.layer.aux_enable());
  // Closing has begun (control reads 0x4000) when the next enable arrives.
  rig.front.write16(reg::kParam0, core::kAuxKey0);
  rig.front.write16(reg::kControl, core::kAuxControlDisable);
  EXPECT_EQ(rig.polls_during([&] { EXPECT_TRUE(rig.layer.aux_enable()); }), 20 + 20);

  Rig slow;
  slow.front.set_aux_transition_time(1s);
  EXPECT_EQ(slow.polls_during([&] { EXPECT_FALSE(slow.layer.aux_enable()); }), 10000);
}

TEST(AuxPort, MemoryRoundTripsInBothSpaces) {
  Rig rig;
  ASSERT_TRUE(rig.layer.aux_enable());
  const Bytes first = pattern(10, 0x10), second = pattern(6, 0x80);
  ASSERT_TRUE(rig.layer.volatile_write(0x12346, first));
  ASSERT_TRUE(rig.layer.aux_write(core::kAuxSecondSpace | 0x0246, second));
  EXPECT_EQ(rig.front.last_written(reg::kAuxOffset), 0) << "second space left again";
  EXPECT_EQ(rig.firmware.memory_word(0x12346), first[0] | (first[1] << 8));
  EXPECT_EQ(rig.firmware.memory_word(core::kAuxSecondSpace | 0x0246), second[0] | (second[1] << 8));
  EXPECT_EQ(rig.firmware.memory_word(0x0246), 0) << "the spaces are apart";
  Bytes a(10), b(6);
  ASSERT_TRUE(rig.layer.aux_read(0x12346, a));
  ASSERT_TRUE(rig.layer.aux_read(core::kAuxSecondSpace | 0x0246, b));
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second);
}

TEST(AuxPort, ClosedPortReachesNoMemory) {
  Rig rig;
  ASSERT_TRUE(rig.layer.aux_write(0x2000, pattern(4)));
  EXPECT_EQ(rig.firmware.memory_word(0x2000), 0);
}

TEST(AuxPort, NonVolatileWriteGoesThroughTheDownloadBuffer) {
  Rig rig;
  auto download = rig.layer.get_record(core::rid::kDownloadBuffer);
  ASSERT_TRUE(download);
  const core::DownloadBuffer buffer{download->data[0], download->data[1], download->data[2]};
  ASSERT_TRUE(rig.layer.aux_enable());
  const Bytes data = pattern(12, 0x42);
  ASSERT_TRUE(rig.layer.nonvolatile_write(0x60000, data, buffer));
  Bytes back(12);
  ASSERT_TRUE(rig.layer.aux_read(0x60000, back));
  EXPECT_EQ(back, data);
  const auto& log = rig.firmware.command_log();
  ASSERT_EQ(log.size(), 3u);  // the read record, program enable, program commit
  EXPECT_EQ(log[1].code, core::cmd::kProgramEnable);
  EXPECT_EQ(log[1].params, (std::array<std::uint16_t, 3>{0x0000, 0x0006, 12}));
  EXPECT_EQ(log[2].code, core::cmd::kProgramCommit);
}

class ConfigMemory : public ::testing::TestWithParam<bool> {};

TEST_P(ConfigMemory, WriteThenReadAtTheLayoutOfRecordFD04) {
  const bool split = GetParam();
  Rig rig;
  rig.firmware.set_split_memory_layout(split);
  const core::DownloadBuffer download{sim::MacFirmware::kDownloadPage, sim::MacFirmware::kDownloadOffset, 8192};
  Bytes settings = pattern(1100, 9);  // more than the area holds: 1024 bytes go
  ASSERT_TRUE(rig.layer.config_memory_write(settings, download));
  EXPECT_FALSE(rig.front.aux_enabled()) << "port closed afterwards";
  const std::uint32_t read_at = split ? 0x390000 : 0x7F0000;
  EXPECT_EQ(rig.firmware.memory_word(read_at), settings[0] | (settings[1] << 8));
  EXPECT_EQ(rig.firmware.memory_word(read_at + 1022), settings[1022] | (settings[1023] << 8));
  EXPECT_EQ(rig.firmware.memory_word(read_at + 1024), 0);
  const auto& log = rig.firmware.command_log();
  std::vector<std::uint16_t> codes;
  for (const auto& c : log) codes.push_back(c.code);
  EXPECT_THAT(codes, ::testing::ElementsAre(core::cmd::kReadRecord, core::cmd::kInitialise,
                                            core::cmd::kProgramEnable, core::cmd::kProgramCommit,
                                            core::cmd::kInitialise));
  const std::uint32_t write_at = split ? 0x3F0000 : 0x7F0000;
  EXPECT_EQ(log[2].params[0] | (log[2].params[1] << 16), static_cast<int>(write_at));
  EXPECT_EQ(log[2].params[2], 1024);

  Bytes back(1024);
  ASSERT_TRUE(rig.layer.config_memory_read(back));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), settings.begin()));
  EXPECT_FALSE(rig.front.aux_enabled());
}

TEST_P(ConfigMemory, VolatileWriteAtTheReadWindowIsWhatTheNextReadSees) {
  const bool split = GetParam();
  Rig rig;
  rig.firmware.set_split_memory_layout(split);
  const Bytes settings = pattern(40, 0x61);
  ASSERT_TRUE(rig.layer.aux_enable());
  ASSERT_TRUE(rig.layer.volatile_write(rig.layer.config_memory_layout().read_address, settings));
  ASSERT_TRUE(rig.layer.aux_disable());
  Bytes back(41, 0xEE);  // an odd size reads the whole words only
  ASSERT_TRUE(rig.layer.config_memory_read(back));
  EXPECT_TRUE(std::equal(settings.begin(), settings.end(), back.begin()));
  EXPECT_EQ(back[40], 0xEE);
  EXPECT_EQ(rig.firmware.memory_word(split ? 0x390000 : 0x7F0000), settings[0] | (settings[1] << 8));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConfigMemory, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Split" : "Unified"; });

TEST(ConfigMemoryLayout, UnreadableLayoutRecordMeansTheUnifiedWindow) {
  Rig rig;
  rig.firmware.set_split_memory_layout(true);
  rig.firmware.remove_record(core::rid::kMemoryLayout);
  EXPECT_EQ(rig.layer.config_memory_layout().read_address, core::kConfigMemoryUnified);
}

TEST(ConfigMemoryLayout, FailedProgramStillClosesThePortAndReinitialises) {
  Rig rig;
  rig.firmware.fail_command(core::cmd::kProgramCommit, 0x0100);
  const core::DownloadBuffer download{sim::MacFirmware::kDownloadPage, sim::MacFirmware::kDownloadOffset, 8192};
  EXPECT_FALSE(rig.layer.config_memory_write(pattern(16), download));
  EXPECT_FALSE(rig.front.aux_enabled());
  EXPECT_EQ(rig.firmware.command_log().back().code, core::cmd::kInitialise);
}

// ---- PCI mode

TEST(PciMode, RegistersSitAtDoubledOffsets) {
  Rig rig(BusMode::Pci);
  EXPECT_EQ(rig.front.span(), 128u);
  ASSERT_TRUE(rig.layer.command(core::commands::enable()));
  EXPECT_TRUE(rig.firmware.port_enabled());
  rig.layer.write_register(reg::kPciSetup26, 0x80);
  EXPECT_EQ(rig.front.last_written(reg::kPciSetup26), 0x80);
  // What the ports mode would touch at base + 0x26 is another register here.
  EXPECT_EQ(rig.bus.read_ushort(Rig::kBase + 0x26 * 2), 0x80);
  EXPECT_TRUE(rig.layer.put_word(core::rid::kOwnChannel, 4));
  auto back = rig.layer.get_record(core::rid::kOwnChannel);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data, std::vector<std::uint16_t>{4});
  Bytes odd = pattern(7);
  ASSERT_TRUE(rig.layer.command(core::commands::allocate()));
  const std::uint16_t id = rig.layer.allocation_buffer_id();
  ASSERT_TRUE(rig.layer.write_buffer(id, 2, odd));
  Bytes got(7);
  ASSERT_TRUE(rig.layer.read_buffer(id, 2, got));
  EXPECT_EQ(got, odd);
}

TEST(PciMode, AuxAddressesAreCutToTheDecodedBits) {
  struct Case {
    std::uint32_t address;
    std::uint32_t reaches;
  } cases[] = {
      {0x00F80100, 0x00000100},                  // first space: 19 bits
      {0x0007FFF0, 0x0007FFF0},
      {0x80FE0040, core::kAuxSecondSpace | 0x0000040},  // second space: 17 bits
  };
  for (const Case& c : cases) {
    Rig rig(BusMode::Pci);
    ASSERT_TRUE(rig.layer.aux_enable());
    ASSERT_TRUE(rig.layer.aux_write(c.address, Bytes{0x34, 0x12}));
    EXPECT_EQ(rig.firmware.memory_word(c.reaches), 0x1234) << std::hex << c.address;
  }
}

TEST(PciMode, AuxPortPatchStepsToTheAddressThroughTheDataRegister) {
  Rig rig(BusMode::Pci);
  rig.layer.set_aux_port_patch(true);
  ASSERT_TRUE(rig.layer.aux_enable());
  rig.firmware.set_memory_word(0x0206, 0xBEEF);
  Bytes word(2);
  ASSERT_TRUE(rig.layer.aux_read(0x0206, word));
  EXPECT_EQ(word, (Bytes{0xEF, 0xBE}));
  EXPECT_EQ(rig.front.reads(reg::kAuxData), 0x0206 / 2 + 1u);
  EXPECT_EQ(rig.front.writes(reg::kAuxPage), 1u);
  EXPECT_EQ(rig.front.last_written(reg::kAuxPage), 0);
  ASSERT_TRUE(rig.layer.aux_write(0x0300, Bytes{1, 2}));
  EXPECT_EQ(rig.firmware.memory_word(0x0300), 0x0201);
}

TEST(Stall, CanBeRoutedElsewhere) {
  Rig rig;
  std::uint32_t stalled = 0;
  rig.layer.set_stall([&](std::uint32_t us) { stalled += us; });
  rig.firmware.set_stuck_busy(true);
  EXPECT_FALSE(rig.layer.command(core::commands::enable()));
  EXPECT_EQ(stalled, 100000u);
}

}  // namespace
