#pragma once
// The configuration pages together, as the main dialog sees them: each
// received record is spread over the pages in their order, each station
// table goes to the station page, and "Apply Changes" on any page builds the
// whole record from all of them.
//
// The firmware page needs the loop, the socket and the network, so the
// program makes it and attaches it; without one, firmware messages go
// nowhere.

#include <optional>

#include "airmast/pages/page_context.h"
#include "airmast/pages/tab_five.h"
#include "airmast/pages/tab_four.h"
#include "airmast/pages/tab_one.h"
#include "airmast/pages/tab_option.h"
#include "airmast/pages/tab_three.h"
#include "airmast/pages/tab_two.h"
#include "airmast/session/main_ports.h"
#include "airmast/wire/ap_config_record.h"
#include "platform/net/own_address.h"

namespace airmast {

class ConfigPageSet final : public ConfigPages {
 public:
  ConfigPageSet(PageContext context, const platform::OwnAddress& own_address);

  TabOne& general() { return general_; }
  TabTwo& radius() { return radius_; }
  TabThree& filters() { return filters_; }
  TabOption& options() { return options_; }
  TabFour& stations() { return stations_; }
  const TabOne& general() const { return general_; }
  const TabTwo& radius() const { return radius_; }
  const TabThree& filters() const { return filters_; }
  const TabOption& options() const { return options_; }
  const TabFour& stations() const { return stations_; }
  // The record last received, as it came.
  const std::optional<ApConfigRecord>& received() const { return received_; }
  int current_tab() const { return current_tab_; }

  // Shown when "Apply Changes" meets a record a page refused: what the
  // pages hold then is partly the device's and partly left over, and no
  // record is built from it.
  static constexpr const char* kNotLoaded =
      "The configuration received did not load; nothing is sent.\nConnect again to read it.";

  // The checks "Apply Changes" runs before the password is asked for.
  bool apply_checks() override;
  // The whole record from all pages, or nothing when a page refused.
  std::optional<ApConfigRecord> build();
  // "Undo Changes" on any page.
  void undo();

  // ConfigPages
  int device_type() const override { return general_.type_index().value_or(-1); }
  std::uint16_t firmware_version() const override { return received_ ? received_->firmware_version : 0; }
  std::string access_point_address() const override { return ip_bytes_to_text(general_.ip_address()); }
  void show_tab(int tab) override { current_tab_ = tab; }
  void clear_all() override;
  void load_record(std::span<const std::uint8_t> record) override;
  void station_table(std::span<const std::uint8_t> table) override { stations_.load(table); }
  void show_gauges(const Gauge& link_quality, const Gauge& signal_level) override {
    general_.show_gauges(link_quality, signal_level);
  }
  void firmware_started() override {
    if (firmware_) firmware_->ready();
  }
  void firmware_block_acknowledged(std::int32_t status, std::uint16_t block) override {
    if (firmware_) firmware_->acknowledged(status, block);
  }
  void firmware_stop_confirmed() override {
    if (firmware_) firmware_->stop_confirmed();
  }
  std::optional<std::vector<std::uint8_t>> build_record() override;
  void start_firmware_upgrade() override {
    if (firmware_) firmware_->begin();
  }

  // Whether every page that checks what it loads took the last record.
  bool loaded() const { return loaded_; }

  void attach_firmware(TabFive* page) { firmware_ = page; }
  TabFive* firmware() { return firmware_; }

 private:
  PageContext context_;
  const platform::OwnAddress& own_address_;
  TabOne general_;
  TabTwo radius_;
  TabThree filters_;
  TabOption options_;
  TabFour stations_;
  TabFive* firmware_ = nullptr;
  std::optional<ApConfigRecord> received_;
  // Every page that checks what it loads took the last record.
  bool loaded_ = false;
  int current_tab_ = 0;
};

}  // namespace airmast
