// KORALUSB's pended work: requests that need the adapter completing later
// from the completion timer, the configuration sequence as the adapter's
// machine, a device pulled with requests and sends outstanding, and sends,
// requests and USB completions from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/requests/oids.h"
#include "drivers/usb/pended_requests.h"
#include "drivers/usb/tests/usb_miniport_fixture.h"
#include "drivers/usb/usb_configuration.h"
#include "drivers/usb/usb_messages.h"
#include "drivers/usb/usb_oids.h"

namespace {

using usb_test::UsbMiniport;

constexpr std::uint32_t read_state(std::uint16_t id) { return 0x30000u | id; }
constexpr std::uint32_t write_state(std::uint16_t id) { return 0x20000u | id; }

// The record messages the device answered, as state words (kind over id),
// and one of them answered as failed on demand. Filled on the bus thread.
struct RecordWatch {
  std::mutex mutex;
  std::vector<std::uint32_t> states;
  std::uint32_t fail = 0;

  std::vector<std::uint32_t> seen() {
    std::lock_guard lock(mutex);
    return states;
  }
  void fail_at(std::uint32_t state) {
    std::lock_guard lock(mutex);
    fail = state;
    states.clear();
  }
};

class UsbPending : public UsbMiniport {
 protected:
  void watch_records() {
    device.with_firmware([this](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
      front.on_answer = [this, &front](std::vector<std::uint8_t>& answer) {
        const std::vector<std::uint8_t>& sent = front.received().back();
        const std::uint16_t type = usb_msg::word(sent, 0);
        if (type != usb_msg::type::kReadRecord && type != usb_msg::type::kWriteRecord) return;
        const std::uint16_t id = usb_msg::word(sent, 2);
        const std::uint32_t state = type == usb_msg::type::kReadRecord ? read_state(id) : write_state(id);
        std::lock_guard lock(watch.mutex);
        watch.states.push_back(state);
        // A failing status for a write; an impossible length for a read.
        if (state == watch.fail) usb_msg::put_word(answer, 1, 0x7F00);
      };
    });
  }

  // The end of the request that pended: the bus answers first, then the
  // timers run (ticks included, so time limits pass).
  std::optional<platform::NdisHost::RequestResult> request_end() {
    settle();
    return host.wait_request(id, std::chrono::seconds(3));
  }

  RecordWatch watch;
};

std::vector<std::uint8_t> record_request(std::uint16_t id, std::size_t room) {
  std::vector<std::uint8_t> buffer(room, 0);
  buffer[2] = static_cast<std::uint8_t>(id);
  buffer[3] = static_cast<std::uint8_t>(id >> 8);
  return buffer;
}

TEST_F(UsbPending, RequestsThatNeedTheAdapterCompleteLaterWithTheirAnswers) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);

  // A record write: AP density 3.
  std::vector<std::uint8_t> record = {2, 0, 0x06, 0xFC, 3, 0};
  auto r = host.set_information(id, OID_PRIV_RECORD, record.data(), static_cast<unsigned>(record.size()));
  ASSERT_EQ(r.status, NDIS_STATUS_PENDING);
  EXPECT_TRUE(reports().request_completions.empty()) << "nothing completes inside the call";
  auto end = request_end();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(end->done, 6u);
  std::optional<std::vector<std::uint16_t>> stored;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { stored = f.record(core::rid::kApDensity); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (std::vector<std::uint16_t>{3}));

  // ...read back through a pended query.
  auto read = record_request(core::rid::kApDensity, 16);
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, read.data(), 16).status, NDIS_STATUS_PENDING);
  end = request_end();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + 6), record);

  // A raw command: the status and responses come back, also when the
  // firmware refuses it.
  for (const std::uint16_t refusal : {std::uint16_t{0}, std::uint16_t{0x0100}}) {
    SCOPED_TRACE(refusal);
    device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.fail_command(core::cmd::kInquire, refusal); });
    std::vector<std::uint8_t> command = {0x11, 0, 0x00, 0xF1, 0, 0, 0, 0};
    ASSERT_EQ(host.set_information(id, OID_PRIV_COMMAND, command.data(), 8).status, NDIS_STATUS_PENDING);
    end = request_end();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, refusal == 0 ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE);
    EXPECT_EQ(usb_msg::word(command, 0) & core::kStatusFailureMask, refusal);
  }
}

// A request's RequestStep list on the machine: answers collected in order,
// the list ended at the first failed step.
TEST_F(UsbPending, RequestStepListsRunOnTheMachine) {
  watch_records();
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  namespace rid = core::rid;
  usb::UsbAdapterContext& a = adapter();
  const std::vector<usb::RequestStep> steps = {usb::RequestStep::read(rid::kStationAddress),
                                               usb::RequestStep::write(core::word_record(rid::kApDensity, 2)),
                                               usb::RequestStep::read(rid::kChannelMask)};
  auto answers = std::make_shared<usb::StepAnswers>();
  {
    std::lock_guard held(a.core_lock);
    EXPECT_EQ(a.machine.start(usb::machine_steps(steps, answers), true), NDIS_STATUS_SUCCESS);
  }
  EXPECT_TRUE(answers->ok);
  ASSERT_EQ(answers->records.size(), 2u);
  EXPECT_EQ(answers->records[0].id, rid::kStationAddress);
  EXPECT_EQ(answers->records[1].id, rid::kChannelMask);

  watch.fail_at(write_state(rid::kApDensity));
  answers = std::make_shared<usb::StepAnswers>();
  {
    std::lock_guard held(a.core_lock);
    EXPECT_EQ(a.machine.start(usb::machine_steps(steps, answers), false), NDIS_STATUS_PENDING);
  }
  // Each answer sends the next step's message.
  for (int i = 0; i < 10 && a.machine.running(); ++i) settle();
  EXPECT_FALSE(a.machine.running());
  EXPECT_FALSE(answers->ok);
  EXPECT_EQ(answers->records.size(), 1u);
  EXPECT_EQ(watch.seen(), (std::vector<std::uint32_t>{read_state(rid::kStationAddress), write_state(rid::kApDensity)}));

  // A request's plan pends the same way; its finish sees the answers.
  watch.fail_at(0);
  usb::StepPlan plan;
  plan.steps = {usb::RequestStep::read(rid::kChannelMask)};
  plan.finish = [](const usb::StepAnswers& answers) {
    if (!answers.ok) return core::request_failed(NDIS_STATUS_FAILURE);
    return core::request_done(answers.records.front().data.size());
  };
  usb::PendedRequest pended = usb::pended_plan(std::move(plan));
  core::RequestOutcome outcome = core::request_failed(NDIS_STATUS_PENDING);
  {
    std::lock_guard held(a.core_lock);
    ASSERT_EQ(a.machine.start(std::move(pended.steps), false,
                              [&](NDIS_STATUS end) { outcome = pended.outcome(end); }),
              NDIS_STATUS_PENDING);
  }
  for (int i = 0; i < 10 && a.machine.running(); ++i) settle();
  EXPECT_EQ(outcome.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(outcome.done, 1u) << "the channel mask is one word";
}

TEST_F(UsbPending, AQueryThatTheAdapterNeverAnswersEndsAtItsTimeLimit) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  device.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    front.on_answer = [](std::vector<std::uint8_t>& m) { m.clear(); };
  });
  auto buffer = record_request(core::rid::kStationAddress, 64);
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
  settle();
  EXPECT_TRUE(reports().request_completions.empty());
  // The one-second tick gives the record read up.
  const auto end = request_end();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, NDIS_STATUS_FAILURE);
  EXPECT_EQ(end->done, 0u);
  EXPECT_FALSE(adapter().device_gone()) << "a silent answer is no removal";
}

TEST_F(UsbPending, TheConfigurationSequenceGoesInTheUsbFirmwaresOrder) {
  watch_records();
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  // A configured address is written after the reads; the preamble mode
  // only when one is set.
  ASSERT_EQ(initialize({{"NetworkAddress", "02AABBCCDDEE"}, {"PreambleMode", "1"}}), NDIS_STATUS_SUCCESS);
  namespace rid = core::rid;
  const std::vector<std::uint32_t> expected = {
      read_state(rid::kAdapterVariant),      read_state(rid::kDownloadBuffer),
      read_state(rid::kFirmwareLevel),       read_state(rid::kFirmwareVersion),
      read_state(rid::kFirmwareVersionExtension), read_state(rid::kIdentity),
      read_state(rid::kAdapterSerial),       read_state(rid::kRegulatoryDomains),
      read_state(rid::kChannelMask),         read_state(rid::kPhyType),
      read_state(rid::kStationAddress),      read_state(rid::kWepCapable),
      write_state(rid::kStationAddress),     write_state(rid::kAuthenticationType),
      write_state(rid::kPreambleMode),       write_state(rid::kApDensity),          write_state(rid::kMaxDataLength),
      write_state(rid::kPowerManagement),    write_state(rid::kPowerSaveLevel),
      write_state(rid::kRtsThreshold),       write_state(rid::kFragmentationThreshold),
      write_state(rid::kTxRateMask),         write_state(rid::kSupportedRates),
      write_state(rid::kStationName),        write_state(rid::kDesiredSsid),
      write_state(rid::kAtimWindow),         write_state(rid::kBasicRates),
      write_state(rid::kPromiscuousMode),    write_state(rid::kReservedE0),
      write_state(rid::kOwnSsid)};
  const std::vector<std::uint32_t> seen = watch.seen();
  ASSERT_GE(seen.size(), expected.size());
  EXPECT_EQ(std::vector<std::uint32_t>(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  EXPECT_EQ(adapter().current_address, (core::MacAddress{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(adapter().machine.completion(), NDIS_STATUS_SUCCESS);
}

TEST_F(UsbPending, TheConfigurationSequenceEndsAtItsFirstFailedStep) {
  watch_records();
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  namespace rid = core::rid;
  const struct {
    std::uint32_t failing;
    NDIS_STATUS completion;
  } cases[] = {
      // Without the adapter's variant or download buffer the device is unusable.
      {read_state(rid::kAdapterVariant), NDIS_STATUS_DEVICE_FAILED},
      {read_state(rid::kDownloadBuffer), NDIS_STATUS_DEVICE_FAILED},
      // Any later step ends it with its own failure.
      {read_state(rid::kFirmwareLevel), NDIS_STATUS_FAILURE},
      {read_state(rid::kStationAddress), NDIS_STATUS_FAILURE},
      {write_state(rid::kTxRateMask), NDIS_STATUS_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    watch.fail_at(c.failing);
    usb::UsbAdapterContext& a = adapter();
    {
      std::lock_guard held(a.core_lock);
      EXPECT_FALSE(usb::run_configuration(a));
    }
    EXPECT_EQ(a.machine.completion(), c.completion);
    EXPECT_EQ(a.machine.state(), c.failing);
    const auto seen = watch.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.failing) << "nothing goes out after the failed step";
  }
  EXPECT_TRUE(reports().error_log.empty()) << "no masks are logged";
}

TEST_F(UsbPending, AFailedIdentityReadFailsInitialise) {
  watch_records();
  watch.fail_at(read_state(core::rid::kAdapterVariant));
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(initialize(), NDIS_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_TRUE(reports().left_behind.empty());
}

struct Packets {
  explicit Packets(std::size_t count) : packets(count) {
    bytes[12] = 0x08;
    bytes[13] = 0x00;
    for (auto& p : packets) {
      p.buffers = &buffer;
      p.buffer_count = 1;
    }
  }
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(60, 0x5A);
  NdisPacket::Buffer buffer{bytes.data(), bytes.size(), nullptr};
  std::vector<NdisPacket> packets;
};

TEST_F(UsbPending, PulledWithARequestWaitingAndSendsQueuedEverythingCompletesOnce) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  // Two write buffers: one for frames, one kept for requests.
  ASSERT_EQ(initialize({{"NetworkType", "3"}, {"NumAllocTxBufs", "2"}}), NDIS_STATUS_SUCCESS);
  std::map<NdisPacket*, std::vector<NDIS_STATUS>> completed;
  host.on_send_complete([&](platform::NdisHost::AdapterId, NdisPacket* p, NDIS_STATUS s) { completed[p].push_back(s); });
  device.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    front.on_answer = [](std::vector<std::uint8_t>& m) { m.clear(); };
  });
  auto buffer = record_request(core::rid::kStationAddress, 64);
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
  settle();

  Packets sends(5);
  {
    // The device takes nothing while another thread holds it: the first
    // frame stays on its way out, the rest wait for its buffer.
    std::promise<void> held, release;
    std::thread holder([&] {
      device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd&) {
        held.set_value();
        release.get_future().wait();
      });
    });
    held.get_future().wait();
    for (auto& p : sends.packets) EXPECT_EQ(host.send(id, p), NDIS_STATUS_PENDING);
    EXPECT_EQ(adapter().send_count, 4u);
    release.set_value();
    holder.join();
  }

  device.remove();
  settle();
  ASSERT_EQ(reports().request_completions.size(), 1u);
  EXPECT_EQ(reports().request_completions.back().status, NDIS_STATUS_FAILURE);
  ASSERT_EQ(completed.size(), sends.packets.size());
  for (auto& p : sends.packets) EXPECT_EQ(completed[&p], std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});

  host.halt(id);
  started.clear();
  EXPECT_EQ(completed.size(), sends.packets.size()) << "the halt completes nothing twice";
  EXPECT_TRUE(reports().left_behind.empty());
}

// Sends, SendPackets and requests from three threads while the bus thread
// completes transfers and this thread runs the timers. Under ThreadSanitizer
// this is the race check of the deserialized miniport.
TEST_F(UsbPending, SendsRequestsAndCompletionsFromSeveralThreadsCompleteEachOnce) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "3"}, {"NumAllocTxBufs", "4"}}), NDIS_STATUS_SUCCESS);
  host.set_report_capacity(id, 100000);
  constexpr std::size_t kEach = 150;
  constexpr std::size_t kBatch = 5;
  constexpr std::size_t kRequests = 60;

  std::map<NdisPacket*, int> completed;
  host.on_send_complete([&](platform::NdisHost::AdapterId, NdisPacket* p, NDIS_STATUS) { ++completed[p]; });

  Packets singles(kEach);
  Packets batched(kEach);
  std::atomic<std::size_t> pended{0};
  std::atomic<std::size_t> answered{0};
  std::atomic<int> running{3};

  std::thread sender([&] {
    for (auto& p : singles.packets) host.send(id, p);
    --running;
  });
  std::thread batcher([&] {
    for (std::size_t i = 0; i < kEach; i += kBatch) {
      std::vector<NdisPacket*> batch;
      for (std::size_t j = i; j < i + kBatch; ++j) batch.push_back(&batched.packets[j]);
      host.send_packets(id, batch.data(), static_cast<unsigned>(batch.size()));
    }
    --running;
  });
  std::vector<std::vector<std::uint8_t>> buffers(kRequests);
  std::thread requester([&] {
    for (std::size_t i = 0; i < kRequests; ++i) {
      if (i % 2 == 0) {
        buffers[i] = record_request(core::rid::kStationAddress, 16);
        const auto r = host.query_information(id, OID_PRIV_RECORD, buffers[i].data(), 16);
        if (r.status == NDIS_STATUS_PENDING) ++pended;
      } else {
        buffers[i].assign(4, 0);
        const auto r = host.query_information(id, OID_GEN_MAXIMUM_FRAME_SIZE, buffers[i].data(), 4);
        if (r.status == NDIS_STATUS_SUCCESS) ++answered;
      }
    }
    --running;
  });

  // This thread is the host's: it runs the completion timer meanwhile.
  while (running.load() > 0) loop.run_for(platform::Duration::zero());
  sender.join();
  batcher.join();
  requester.join();
  for (int i = 0; i < 100 && completed.size() < 2 * kEach; ++i) settle();
  settle();

  EXPECT_EQ(completed.size(), 2 * kEach);
  for (const auto& [packet, times] : completed) EXPECT_EQ(times, 1) << "packet completed more than once";
  EXPECT_EQ(answered.load(), kRequests / 2);
  EXPECT_EQ(pended.load(), kRequests / 2);
  EXPECT_EQ(reports().request_completions.size(), pended.load());
  for (std::size_t i = 0; i < kRequests; i += 2) {
    EXPECT_EQ(buffers[i][0], 4) << "the record's length, request " << i;
    EXPECT_EQ(buffers[i][4], 0x02) << "the address's first byte, request " << i;
  }
  std::size_t frames = 0;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { frames = f.transmitted().total(); });
  EXPECT_EQ(frames, 2 * kEach);
}

// The firmware's view of the link, then the link status frame telling of it.
void report_link(sim::UsbAdapter& device, std::uint16_t code, std::uint16_t port_status) {
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) {
    f.set_record(core::rid::kCurrentBssid, {0x0002, 0x0000, 0x0100});
    f.set_record(core::rid::kPortStatus, {port_status});
    ASSERT_TRUE(f.deliver_information(core::info::kLinkStatus, std::vector<std::uint16_t>{code}));
  });
}

std::size_t indications_of(const platform::AdapterReports& reports, NDIS_STATUS status) {
  return static_cast<std::size_t>(
      std::count(reports.status_indications.begin(), reports.status_indications.end(), status));
}

// A link status frame needs records read; while a pended request holds the
// transport they cannot be, so the frame is taken once the request ended.
// Meanwhile the link stays as it was and sends go on the air.
TEST_F(UsbPending, ALinkStatusFrameDuringAPendedRequestIsTakenWhenTheRequestEnds) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  usb::UsbAdapterContext& a = adapter();
  report_link(device, core::link_code::kConnected, core::port_status::kAssociated);
  settle();
  ASSERT_EQ(a.link_state, core::link::kConnected);
  ASSERT_EQ(a.disconnect_reported, 0);
  const std::size_t connects = indications_of(reports(), NDIS_STATUS_MEDIA_CONNECT);
  const std::size_t disconnects = indications_of(reports(), NDIS_STATUS_MEDIA_DISCONNECT);

  // The answer to the next request is kept back until the test lets it go.
  std::mutex held_mutex;
  std::vector<std::vector<std::uint8_t>> held;
  device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    front.on_answer = [&](std::vector<std::uint8_t>& m) {
      std::lock_guard lock(held_mutex);
      held.push_back(m);
      m.clear();
    };
  });
  auto buffer = record_request(core::rid::kStationAddress, 64);
  ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
  settle();
  // Roamed to another access point: a frame the stack must hear of.
  report_link(device, core::link_code::kApChanged, core::port_status::kAssociated);
  settle();
  EXPECT_EQ(a.link_state, core::link::kConnected);
  EXPECT_EQ(indications_of(reports(), NDIS_STATUS_MEDIA_DISCONNECT), disconnects);

  std::size_t frames_before = 0;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { frames_before = f.transmitted().total(); });
  Packets sends(1);
  std::vector<NDIS_STATUS> completed;
  host.on_send_complete([&](platform::NdisHost::AdapterId, NdisPacket*, NDIS_STATUS s) { completed.push_back(s); });
  host.send(id, sends.packets[0]);
  settle();
  EXPECT_EQ(completed, std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
  std::size_t frames_after = 0;
  device.with_firmware([&](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { frames_after = f.transmitted().total(); });
  EXPECT_EQ(frames_after, frames_before + 1) << "the packet went on the air";

  device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
    front.on_answer = nullptr;
    std::lock_guard lock(held_mutex);
    ASSERT_EQ(held.size(), 1u);
    front.inject(held.front());
  });
  const auto end = request_end();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, NDIS_STATUS_SUCCESS);
  settle();
  EXPECT_EQ(a.link_state, core::link::kConnected);
  EXPECT_EQ(indications_of(reports(), NDIS_STATUS_MEDIA_CONNECT), connects + 1) << "the change of access point";
  EXPECT_EQ(indications_of(reports(), NDIS_STATUS_MEDIA_DISCONNECT), disconnects);
}

// Answers are signs of life as much as information frames are: an adapter
// that answers requests and reports nothing else is not silent.
TEST_F(UsbPending, AnAdapterThatAnswersIsNeverTakenForSilent) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  for (int second = 0; second < 25; ++second) {
    auto buffer = record_request(core::rid::kStationAddress, 64);
    ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
    const auto end = request_end();
    ASSERT_TRUE(end);
    ASSERT_EQ(end->status, NDIS_STATUS_SUCCESS);
    loop.run_for(std::chrono::seconds(1));
  }
  EXPECT_NE(adapter().link_state, core::link::kSilent);
}

// The one-second tick runs from initialise on, whatever the bring-up did:
// a request the adapter never answers still ends at its time limit.
class UsbTick : public UsbPending {
 protected:
  void expect_an_unanswered_request_ends() {
    device.with_firmware([](sim::MacFirmware&, sim::MacUsbFrontEnd& front) {
      front.on_answer = [](std::vector<std::uint8_t>& m) { m.clear(); };
    });
    auto buffer = record_request(core::rid::kStationAddress, 64);
    ASSERT_EQ(host.query_information(id, OID_PRIV_RECORD, buffer.data(), 64).status, NDIS_STATUS_PENDING);
    const auto end = request_end();
    ASSERT_TRUE(end) << "the request never ended";
    EXPECT_EQ(end->status, NDIS_STATUS_FAILURE);
  }
};

TEST_F(UsbTick, RunsWithTheRadioOff) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"EnableRadio", "0"}}), NDIS_STATUS_SUCCESS);
  expect_an_unanswered_request_ends();
}

TEST_F(UsbTick, RunsAfterAFailedBringUp) {
  ASSERT_EQ(load(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  device.with_firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.fail_command(core::cmd::kInitialise, 0x7F00); });
  std::vector<std::uint8_t> mode = {0, 0, 0, 0};  // independent: a new bring-up
  ASSERT_EQ(host.set_information(id, OID_802_11_INFRASTRUCTURE_MODE, mode.data(), 4).status, NDIS_STATUS_FAILURE);
  device.with_firmware([](sim::MacFirmware& f, sim::MacUsbFrontEnd&) { f.fail_command(core::cmd::kInitialise, 0); });
  expect_an_unanswered_request_ends();
}

}  // namespace
