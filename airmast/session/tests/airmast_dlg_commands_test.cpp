// The main dialog as a front end drives it: commands in, outcome events out,
// the session state explicit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airmast/session/tests/harness.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kAp = "192.168.1.5";

struct RecordingObserver final : DlgObserver {
  void dialog_event(const DlgEvent& e) override { events.push_back(e); }
  std::vector<DlgEvent> events;
};

struct Driven : Harness {
  Driven() { dlg.set_observer(&observer); }
  void confirm_password() {
    dlg.passwd().set_password("password1");
    dlg.passwd().ok();
  }
  RecordingObserver observer;
};

TEST(DlgCommands, ConnectingReportsTheSessionThenTheRecordAndTheStations) {
  Driven h;
  EXPECT_EQ(h.dlg.state(), SessionState::Idle);
  h.settings.remember_from_connect_dialog(kAp);
  h.dlg.connect(1);
  EXPECT_EQ(h.dlg.state(), SessionState::Connecting);
  h.run(4);
  EXPECT_EQ(h.dlg.state(), SessionState::Open);
  h.confirm_password();
  h.run(0.1);
  EXPECT_EQ(h.dlg.state(), SessionState::Loaded);
  EXPECT_THAT(h.observer.events, ElementsAre(DlgEvent{DlgOutcome::SessionOpened}, DlgEvent{DlgOutcome::ConfigLoaded},
                                             DlgEvent{DlgOutcome::StationsLoaded}));
}

TEST(DlgCommands, CommandsFollowTheStateAsTheHotspotsDo) {
  Driven h;
  for (DlgCommand c : {DlgCommand::Reset, DlgCommand::Apply, DlgCommand::RefreshStations, DlgCommand::Disconnect}) {
    EXPECT_FALSE(h.dlg.command(c)) << static_cast<int>(c);
  }
  EXPECT_TRUE(h.device.requests.empty());
  h.log_in(kAp);
  EXPECT_FALSE(h.dlg.command(DlgCommand::Connect));
  EXPECT_FALSE(h.dlg.command(DlgCommand::Search));
  EXPECT_TRUE(h.dlg.command(DlgCommand::RefreshStations));
  EXPECT_EQ(h.device.count(MSG_STATION_LIST_REQ), 2);
  // A flow in progress refuses every command, like clicks while busy.
  EXPECT_TRUE(h.dlg.command(DlgCommand::Apply));
  EXPECT_TRUE(h.dlg.passwd().visible());
  EXPECT_EQ(h.settings.pending_operation(), PendingOperation::ApplyConfig);
  EXPECT_FALSE(h.dlg.command(DlgCommand::RefreshStations));
}

TEST(DlgCommands, EveryStatusReplyReportsItsOperationAndWhetherARestartFollows) {
  struct Case {
    DlgCommand command;
    DlgOperation operation;
    std::int32_t FakeDevice::*status;
    bool restarts;
  } cases[] = {
      {DlgCommand::Reset, DlgOperation::Reset, &FakeDevice::reset_status, true},
      {DlgCommand::SetDefaults, DlgOperation::SetDefaults, &FakeDevice::defaults_status, false},
      {DlgCommand::Apply, DlgOperation::ApplyConfig, &FakeDevice::set_config_status, true},
  };
  for (const auto& c : cases) {
    for (std::int32_t status : {0, -1}) {
      Driven h;
      h.pages.record_to_apply = std::vector<std::uint8_t>(kConfigRecordSize, 0);
      h.pages.address = kAp;
      h.log_in(kAp);
      h.device.*c.status = status;
      h.observer.events.clear();
      ASSERT_TRUE(h.dlg.command(c.command));
      h.confirm_password();
      h.run(0.1);
      const DlgEvent want = status == 0 ? DlgEvent{DlgOutcome::OperationSucceeded, c.operation, c.restarts}
                                        : DlgEvent{DlgOutcome::OperationFailed, c.operation};
      EXPECT_THAT(h.observer.events, ElementsAre(want)) << static_cast<int>(c.operation) << " " << status;
      EXPECT_EQ(h.dlg.session_open(), status != 0);
    }
  }
}

TEST(DlgCommands, AppliedRecordBringsTheSessionBackAtTheRecordsAddress) {
  Driven h;
  h.pages.record_to_apply = std::vector<std::uint8_t>(kConfigRecordSize, 0);
  h.log_in(kAp);
  h.pages.address = "192.168.1.77";
  h.dlg.command(DlgCommand::Apply);
  h.confirm_password();
  h.run(0.1);
  EXPECT_EQ(h.dlg.state(), SessionState::Idle);
  h.run(6);  // one second's pause, the short wait, the connect judged
  EXPECT_EQ(h.device.last(MSG_CONNECT_REQ)->host, "192.168.1.77");
  EXPECT_EQ(h.dlg.state(), SessionState::Loaded);
  EXPECT_EQ(h.observer.events.back(), DlgEvent{DlgOutcome::StationsLoaded});
  EXPECT_NE(std::find(h.observer.events.begin(), h.observer.events.end(),
                      DlgEvent{.outcome = DlgOutcome::SessionOpened, .restarted = true}),
            h.observer.events.end());
}

TEST(DlgCommands, FailedApplyReadsTheRecordAgainAfterASecond) {
  Driven h;
  h.pages.record_to_apply = std::vector<std::uint8_t>(kConfigRecordSize, 0);
  h.log_in(kAp);
  h.device.set_config_status = -1;
  h.dlg.command(DlgCommand::Apply);
  h.confirm_password();
  h.run(0.5);
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 1);
  h.run(1);
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 2);
  EXPECT_EQ(h.device.count(MSG_STATION_LIST_REQ), 2);
  EXPECT_TRUE(h.shown("Failed Apply Changes"));
}

TEST(DlgCommands, NobodyAnsweringIsReportedOnce) {
  Driven h;
  h.device.silent = true;
  h.settings.remember_from_connect_dialog(kAp);
  h.dlg.connect(1);
  h.run(60);
  EXPECT_THAT(h.observer.events, ElementsAre(DlgEvent{DlgOutcome::NoResponse}));
  EXPECT_EQ(h.dlg.state(), SessionState::Idle);
}

TEST(DlgCommands, ClosingInTheRestartPauseStopsTheWait) {
  Driven h;
  h.log_in(kAp);
  h.dlg.command(DlgCommand::Reset);
  h.confirm_password();
  h.run(0.1);
  h.dlg.close();
  const int connects = h.device.count(MSG_CONNECT_REQ);
  h.run(100);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), connects);
}

}  // namespace
}  // namespace airmast::testing
