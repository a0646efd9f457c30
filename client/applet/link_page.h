#pragma once
// The link status page: while it is shown it asks the driver once a second
// for the link state, quality, signal, access point, rate, channel and
// traffic, and offers the radio switch and a restart of the adapter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/applet/page_model.h"

namespace applet {

class LinkPage final : public PageModel {
 public:
  static constexpr int kBarMax = 15;
  static constexpr int kRestartHold = 5;  // seconds after a restart during which another is refused

  explicit LinkPage(AppletContext& context);
  ~LinkPage() override;

  PageId id() const override { return PageId::kLinkStatus; }
  std::uint32_t template_id() const override;

  void activate() override;
  void deactivate() override;
  bool active() const { return timer_ != 0; }

  // One refresh, as each tick runs it.
  void refresh();
  // The radio button: switches the radio and remembers the choice in the
  // parameters key ("EnableRadio").
  void toggle_radio();
  // The restart button; refused (a beep) while the last restart settles or
  // when the adapter cannot be opened.
  void restart();

  const std::string& link_text() const { return link_text_; }
  const std::string& quality_text() const { return quality_text_; }
  const std::string& signal_text() const { return signal_text_; }
  int quality_bar() const { return quality_bar_; }
  int signal_bar() const { return signal_bar_; }
  int rate() const { return rate_; }  // Mb/s: 1, 2, 5 (5.5) or 11; 0 unknown
  int channel() const { return channel_; }
  std::uint32_t sent_activity() const { return activity_[0]; }
  std::uint32_t received_activity() const { return activity_[1]; }
  bool radio_on() const { return wanted_radio_ == 1; }
  std::string radio_button_text() const;
  bool restart_enabled() const { return restart_enabled_; }
  // How the last refresh went: 0 when every request went through, else the
  // status its failure text shows (9: the adapter cannot be opened).
  int last_status() const { return last_status_; }
  int restart_countdown() const { return countdown_; }

 private:
  void tick();
  // The status of the first failing request, 0 when all went through.
  int refresh_once();
  void show_failure(int status, std::uint32_t error);
  void report_button_failure(std::uint32_t error);
  std::string state_name(std::uint32_t state) const;

  platform::TimerId timer_ = 0;
  std::string link_text_;
  std::string quality_text_;
  std::string signal_text_;
  int quality_bar_ = 0;
  int signal_bar_ = 0;
  int rate_ = 0;
  int channel_ = 0;
  std::array<std::uint32_t, 2> activity_{};
  std::array<std::optional<std::uint32_t>, 2> last_sums_{};
  std::uint32_t radio_ = 1;
  std::uint32_t wanted_radio_ = 1;
  bool restart_enabled_ = false;
  int countdown_ = 0;
  bool failure_shown_ = false;
  int last_status_ = 0;
};

// The name of a link quality value 0..15.
std::uint32_t quality_name_id(int value);
std::uint32_t link_state_name_id(std::uint32_t state);

}  // namespace applet
