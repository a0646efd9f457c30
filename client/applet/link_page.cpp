/*
 * Polls the driver for the link status page and turns the answers into texts, bar values and
 * traffic figures. activate starts a one-second timer; each tick counts down the restart hold and
 * calls refresh, which runs refresh_once and emits kChanged so the front end draws the page again.
 * refresh_once opens a DeviceExchange for each pass and stops at the first failing request,
 * showing that failure once until a clean pass clears failure_shown_. toggle_radio and restart
 * serve the buttons and share that same once-only failure flag.
 */
#include "client/applet/link_page.h"

#include <chrono>
#include <cstdio>

#include "client/applet/site_survey.h"
#include "drivers/core/requests/oids.h"

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr std::uint32_t IDS_DRIVER_NOT_REACHABLE = 16399;
constexpr std::uint32_t IDS_NO_QUALITY = 16408;
constexpr std::uint32_t IDS_QUALITY_NONE = 16403;
constexpr std::uint32_t IDS_UNKNOWN = 16415;
constexpr std::uint32_t IDS_ADAPTER_ABSENT = 16421;
constexpr std::uint32_t IDS_RADIO_OFF = 16441;
constexpr std::uint32_t IDS_RADIO_BUTTON_ON = 16444;
constexpr std::uint32_t IDS_RADIO_BUTTON_OFF = 16445;
constexpr std::uint32_t kMibCurrentChannel = 0x04050101;
constexpr std::size_t kStatisticsBytes = 176;
constexpr std::uint8_t kNoValue = 99;
constexpr int kButtonStep = 10;

// Reads four bytes at offset as one number; the statistics buffer is 176 bytes, so the largest
// offset used here, 56, stays inside it.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t offset) {
  return get_u32(std::span(b).subspan(offset, 4));
}

}  // namespace

// Thresholds are tested from the top: 12 and up, 9..11, 5..8, 1..4, then 0 or less. For example 7
// fails the first two tests and takes the third id; 0 gets the same id as IDS_QUALITY_NONE.
std::uint32_t quality_name_id(int value) {
  if (value >= 12) return 16407;
  if (value >= 9) return 16405;
  if (value >= 5) return 16406;
  if (value >= 1) return 16404;
  return 16403;
}

// Any state above 6 gets the same id as IDS_UNKNOWN.
std::uint32_t link_state_name_id(std::uint32_t state) {
  switch (state) {
    case 0: return 16417;
    case 1: return 16416;
    case 2: return 16413;
    case 3: return 16412;
    case 4: return 16411;
    case 5: return 16419;
    case 6: return 16420;
    default: return 16415;
  }
}

LinkPage::LinkPage(AppletContext& context) : PageModel(context) {}

// Cancels the timer whose callback holds this page, so no tick can run on a destroyed page.
LinkPage::~LinkPage() { deactivate(); }

std::uint32_t LinkPage::template_id() const { return context_.orientation == Orientation::kPortrait ? 271 : 267; }

std::string LinkPage::state_name(std::uint32_t state) const { return context_.text(link_state_name_id(state)); }

std::string LinkPage::radio_button_text() const {
  return context_.text(wanted_radio_ ? IDS_RADIO_BUTTON_ON : IDS_RADIO_BUTTON_OFF);
}

void LinkPage::activate() {
  // A second activate while the timer runs does nothing, so at most one timer exists.
  if (timer_ != 0) return;
  timer_ = context_.loop.add_periodic(std::chrono::seconds(1), [this] { tick(); });
  // Refreshes at once, so the page does not wait a second for its first values.
  refresh();
}

void LinkPage::deactivate() {
  if (timer_ != 0) context_.loop.cancel(timer_);
  timer_ = 0;
}

void LinkPage::tick() {
  // The restart hold drops by one per tick, so kRestartHold ticks after a restart the button can
  // be enabled again.
  if (countdown_ > 0) --countdown_;
  refresh();
}

void LinkPage::refresh() {
  last_status_ = refresh_once();
  emit(PageEvent::Kind::kChanged);
}

void LinkPage::show_failure(int status, std::uint32_t error) {
  if (failure_shown_) return;
  failure_shown_ = true;
  // Status 9 is the one refresh_once returns when the adapter cannot be opened; every other status
  // gets the general failure text. Status and last error are appended as status.error.
  link_text_ = format_status(context_.text(status == 9 ? IDS_DRIVER_NOT_REACHABLE : IDS_REQUEST_FAILED),
                             "\n\n Status=", status, error);
}

int LinkPage::refresh_once() {
  // Rate, channel and traffic start from zero on each pass, so a pass that stops early or finds
  // the radio off shows zeros for them.
  rate_ = channel_ = 0;
  activity_ = {};
  DeviceExchange exchange(context_.device, context_.identity.wanted_description);
  // Without an adapter no request is tried: every text and bar falls back, and restart is
  // disabled.
  if (!exchange.is_open()) {
    link_text_ = context_.text(IDS_ADAPTER_ABSENT);
    quality_text_ = signal_text_ = context_.text(IDS_UNKNOWN);
    quality_bar_ = signal_bar_ = 0;
    restart_enabled_ = false;
    show_failure(9, exchange.last_error());
    return 9;
  }
  auto fail = [&](int status) {
    show_failure(status, exchange.last_error());
    return status;
  };

  std::array<std::uint8_t, 4> radio{};
  // The buffer is seeded with the current value; if the request fails, radio_ keeps it.
  put_u32(radio, radio_);
  if (exchange.request(OID_PRIV_GET_RADIO, radio)) radio_ = get_u32(radio) ? 1 : 0;
  // The wanted value follows the driver on every pass, so a toggle that never reached the driver
  // is undone here.
  if (radio_ != wanted_radio_) wanted_radio_ = radio_;

  // With the radio off no request is made: type stays 3, which takes the no-quality branch below,
  // and the BSSID stays all zero.
  std::uint8_t type = 3;
  std::array<std::uint8_t, 6> bssid{};
  if (radio_) {
    std::array<std::uint8_t, 1> t{1};
    if (!exchange.request(OID_PRIV_GET_NETWORK_TYPE, t)) return fail(1);
    type = t[0];
    if (!exchange.request(OID_PRIV_CURRENT_BSSID, bssid)) return fail(2);
  }

  std::uint32_t state = 0;
  if (type == 3) {
    restart_enabled_ = false;
    quality_text_ = signal_text_ = context_.text(IDS_NO_QUALITY);
    quality_bar_ = signal_bar_ = 0;
  } else {
    // Restart is offered only once the hold after the last restart has run out.
    restart_enabled_ = countdown_ == 0;
    std::array<std::uint8_t, 4> s{4, 0, 0, 0};
    if (!exchange.request(OID_PRIV_LINK_STATE, s)) return fail(3);
    state = get_u32(s);
    quality_bar_ = signal_bar_ = 0;
    // Only state 1 reads the gauges, and only for network type 1; other states get the none text
    // with empty bars.
    if (state != 1) {
      quality_text_ = signal_text_ = context_.text(IDS_QUALITY_NONE);
    } else if (type == 1) {
      // Quality, then signal: 99 left in the buffer means the driver had no value.
      struct Gauge {
        std::uint32_t code;
        std::string& text;
        int& bar;
        int status;
      };
      for (const Gauge g : {Gauge{OID_PRIV_LINK_QUALITY, quality_text_, quality_bar_, 4},
                            Gauge{OID_PRIV_SIGNAL_LEVEL, signal_text_, signal_bar_, 5}}) {
        // The buffer is seeded with kNoValue, and that check comes before the result, so a request
        // that fails without touching the buffer shows the no-quality text instead of failing the
        // pass.
        std::array<std::uint8_t, 1> v{kNoValue};
        const bool ok = exchange.request(g.code, v);
        g.bar = 0;
        if (v[0] == kNoValue) {
          g.text = context_.text(IDS_NO_QUALITY);
        } else if (!ok) {
          g.text = context_.text(IDS_UNKNOWN);
          // A failed quality request ends the pass with status 4 before the signal is read; a
          // failed signal request gives 5.
          return fail(g.status);
        } else {
          // Values above kBarMax are capped, and the percentage is taken of 15: 9 gives 9*100/15 =
          // 60, so the text ends in " (60%)".
          const int value = std::min<int>(v[0], kBarMax);
          char percent[32];
          std::snprintf(percent, sizeof percent, " (%d%%)", value * 100 / 15);
          g.text = context_.text(quality_name_id(value)) + percent;
          g.bar = value;
        }
      }
    } else {
      quality_text_ = signal_text_ = context_.text(IDS_NO_QUALITY);
    }
  }

  // Only state 1 adds the access point's address after the state name; with the radio off the text
  // names that instead of the state.
  if (state == 1) {
    link_text_ = state_name(1) + " - " + bssid_text(bssid);
  } else {
    link_text_ = radio_ ? state_name(state) : context_.text(IDS_RADIO_OFF);
  }
  // With the radio off the pass ends here as a success: rate, channel and traffic keep the zeros
  // set at the top.
  if (!radio_) {
    failure_shown_ = false;
    return 0;
  }

  std::array<std::uint8_t, 4> rate{};
  if (!exchange.request(OID_PRIV_GET_TX_RATE, rate)) return fail(6);
  // Raw rate values 8 and 4 are shown as 11 and 5; any other value is shown as it came.
  rate_ = rate[0] == 8 ? 11 : rate[0] == 4 ? 5 : rate[0];

  auto channel = mib_byte_record(kMibCurrentChannel, 0);
  if (!exchange.request(OID_PRIV_GET_MIB, channel)) return fail(7);
  // The channel is the first byte after the MIB record's header.
  channel_ = channel[kMibHeaderBytes];

  std::vector<std::uint8_t> stats(kStatisticsBytes, 0);
  if (!exchange.request(OID_PRIV_GET_STATISTICS, stats)) return fail(8);
  // Two sums, each of a pair of counters from the statistics block; index 0 is reported as sent
  // activity and index 1 as received.
  const std::array<std::uint32_t, 2> sums{u32_at(stats, 12) + u32_at(stats, 16), u32_at(stats, 52) + u32_at(stats, 56)};
  for (std::size_t i = 0; i < 2; ++i) {
    // The first refresh has nothing to compare with; a sum that went down
    // (counters reset by a restart) shows no activity either.
    if (last_sums_[i] && sums[i] >= *last_sums_[i]) activity_[i] = sums[i] - *last_sums_[i];
    // The base is stored even when the sum went down: last 1000 and now 1250 gives 250; then a
    // reset to 40 gives 0, and 40 becomes the new base.
    last_sums_[i] = sums[i];
  }
  failure_shown_ = false;
  return 0;
}

// Shares failure_shown_ with show_failure: once either has shown a failure, both the message and
// the kApplyFailed event are skipped until a refresh pass succeeds.
void LinkPage::report_button_failure(std::uint32_t error) {
  if (failure_shown_) return;
  failure_shown_ = true;
  context_.messages.show(format_status(context_.text(IDS_REQUEST_FAILED), "   Status=", kButtonStep, error),
                         kSettingsCaption, platform::MessageIcon::kStop);
  emit(PageEvent{PageEvent::Kind::kApplyFailed, -1, kButtonStep, error, {}});
}

void LinkPage::toggle_radio() {
  // The wanted value flips and kChanged goes out before the driver is asked, so the button text
  // changes at once; on failure it stays flipped until the next refresh copies radio_ back.
  wanted_radio_ = wanted_radio_ ? 0 : 1;
  emit(PageEvent::Kind::kChanged);
  std::string name, description = context_.identity.wanted_description, parameters;
  // The search also fills parameters, the registry key the choice is written under.
  if (!context_.device.find_first_match_ex(name, description, parameters)) {
    report_button_failure(context_.device.last_error());
    return;
  }
  std::uint32_t cookie = 0;
  const int handle = context_.device.open(name, cookie);
  bool ok = false;
  std::uint32_t error = 0;
  if (handle != -1) {
    std::array<std::uint8_t, 4> value{};
    put_u32(value, wanted_radio_);
    ok = context_.device.ioctl(handle, OID_PRIV_SET_RADIO, value);
    if (!ok) error = context_.device.last_error();
    // The device is closed whether or not the request went through.
    context_.device.close(name, cookie, handle);
  } else {
    error = context_.device.last_error();
  }
  if (!ok) {
    report_button_failure(error);
    return;
  }
  // Only a request the driver accepted changes radio_ and writes EnableRadio.
  radio_ = wanted_radio_;
  context_.registry.write_number(HKLM, parameters, "EnableRadio", static_cast<long>(wanted_radio_));
  emit(PageEvent::Kind::kApplied);
}

void LinkPage::restart() {
  DeviceExchange exchange(context_.device, context_.identity.wanted_description);
  // A restart during the hold, or without an adapter, only emits kRefused.
  if (countdown_ > 0 || !exchange.is_open()) {
    emit(PageEvent::Kind::kRefused);
    return;
  }
  std::array<std::uint8_t, 4> zero{};
  if (!exchange.request(OID_PRIV_RESET, zero)) {
    report_button_failure(exchange.last_error());
    return;
  }
  // The loop runs for two seconds before the hold of kRestartHold ticks begins.
  context_.loop.run_for(std::chrono::milliseconds(2000));
  countdown_ = kRestartHold;
  // The exchange is closed before refresh, which opens its own for its pass.
  exchange.close();
  emit(PageEvent::Kind::kApplied);
  refresh();
}

}  // namespace applet
