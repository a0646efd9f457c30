// Firmware upgrades from the firmware page against an emulated device on
// loopback UDP, on the virtual clock: acknowledgements lost, repeated and
// late on the way, Stop in the middle, and a device that restarts under the
// transfer. Only a whole image is ever written.

#include <gtest/gtest.h>

#include "airmast/pages/tests/firmware_page_rig.h"
#include "sim/ap/firmware_file.h"

namespace airmast::testing {
namespace {

using namespace std::chrono_literals;

// Runs `then` once the page has sent block `at`.
class AtBlock final : public FirmwareObserver {
 public:
  AtBlock(platform::Loop& loop, int at, std::function<void()> then) : loop_(loop), at_(at), then_(std::move(then)) {}
  void firmware_progress(const FirmwareProgress& p) override {
    if (p.state == FirmwareState::Sending) ++sends;
    if (p.block == at_ && then_) loop_.post(std::exchange(then_, nullptr));
  }
  void firmware_outcome(FirmwareOutcome o) override { outcomes.push_back(o); }
  std::vector<FirmwareOutcome> outcomes;
  int sends = 0;  // blocks sent, repeats included

 private:
  platform::Loop& loop_;
  int at_;
  std::function<void()> then_;
};

struct FirmwareRig : FirmwarePageRig {
  FirmwareRig() : device(add(prefix + "2")) {
    connect(prefix + "2");
    EXPECT_TRUE(dlg.config_loaded());
    EXPECT_EQ(firmware.version_text(), "S/W(2.4) H/W(1.0)");
    file = (scratch / "new.elf").string();
    EXPECT_TRUE(sim::write_firmware_elf(file, 0x0301, 20000));
  }
  void upgrade() {
    firmware.choose_source(FirmwareSource::LocalDisk);
    firmware.set_file_text(file);
    firmware.start();
    run(0.5);
  }
  std::vector<std::string> fail_boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown()) {
      if (b.caption == TabFive::kFailCaption) out.push_back(b.text);
    }
    return out;
  }

  sim::ApDevice& device;
  std::string file;
};

TEST(FirmwareToEmulatedDevice, LostRepeatedAndLateAcknowledgementsEndWithTheNewVersionAfterTheRestart) {
  FirmwareRig r;
  // 20000 bytes: 42 blocks. Faults among the first thirty requests.
  r.device.inject({sim::Fault::Kind::kLostReply, MSG_FW_BLOCK_REQ, 4, {}, 2, 5});
  r.device.inject({sim::Fault::Kind::kDuplicateReply, MSG_FW_BLOCK_REQ, 3, {}, 3, 7});
  r.device.inject({sim::Fault::Kind::kLateReply, MSG_FW_BLOCK_REQ, 1, 1500ms, 10});
  AtBlock watch(r.loop, -1, nullptr);
  r.firmware.set_observer(&watch);
  r.upgrade();
  r.run(30);
  EXPECT_TRUE(r.fail_boxes().empty()) << ::testing::PrintToString(r.fail_boxes());
  ASSERT_TRUE(r.shown("Firmware upgrade completed"));
  EXPECT_EQ(watch.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Written});
  // The lost answers cost a repeat each (the late one may stand in for the
  // answer to a repeat that was lost itself).
  EXPECT_GE(watch.sends, 42 + 4);
  EXPECT_EQ(r.device.firmware_writes(), 1);
  const auto built = FirmwareImage::build(sim::firmware_elf(0x0301, 20000), {2, 4});
  EXPECT_EQ(r.device.firmware_image(), built.image.bytes());
  // The restart wait of 60 seconds, then the record of the new firmware.
  r.run(75);
  EXPECT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.firmware.version_text(), "S/W(3.1) H/W(1.0)");
  EXPECT_EQ(r.pages.firmware_version(), 0x0301);
}

TEST(FirmwareToEmulatedDevice, StopInTheMiddleEndsTheTransferAndTheDeviceKeepsItsFirmware) {
  FirmwareRig r;
  AtBlock stop_at_ten(r.loop, 10, [&] { r.firmware.stop(); });
  r.firmware.set_observer(&stop_at_ten);
  r.upgrade();
  r.run(5);
  EXPECT_EQ(stop_at_ten.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Stopped});
  EXPECT_EQ(r.fail_boxes(), std::vector<std::string>{"local firmware file download is stoped.\n(" + r.file + ")"});
  EXPECT_EQ(r.firmware.state(), FirmwareState::Idle);
  EXPECT_EQ(r.device.firmware_writes(), 0);
  EXPECT_EQ(sim::read_identity(r.device.record()).firmware_version, 0x0204);
  EXPECT_TRUE(r.dlg.session_open());
}

TEST(FirmwareToEmulatedDevice, ADeviceThatRestartsUnderTheTransferIsGivenUpWithoutAWrite) {
  FirmwareRig r;
  r.device.inject({sim::Fault::Kind::kRestart, MSG_FW_BLOCK_REQ, 1, {}, 15});
  AtBlock watch(r.loop, -1, nullptr);
  r.firmware.set_observer(&watch);
  r.upgrade();
  r.run(10);
  EXPECT_EQ(watch.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Failed});
  EXPECT_EQ(r.fail_boxes(), std::vector<std::string>{"Firmware upgrade refused by the Access Point."});
  EXPECT_EQ(r.device.restarts(), 1);
  EXPECT_EQ(r.device.firmware_writes(), 0);
  EXPECT_EQ(sim::read_identity(r.device.record()).firmware_version, 0x0204);
  EXPECT_FALSE(r.shown("Firmware upgrade completed"));
}

}  // namespace
}  // namespace airmast::testing
