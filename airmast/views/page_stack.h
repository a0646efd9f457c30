#pragma once
// The six configuration pages as the main window shows them: one at a time,
// at the place below the tabs. The stack stands between the main dialog and
// the pages' models: it passes every call of the main dialog on to the
// models, then redraws the pages that changed, so the windows follow each
// record, station table and keep-alive as it arrives.
//
// The main window places the stack at (kPageLeft, kPageTop) and hands it to
// the main dialog as its ConfigPages.

#include <QWidget>

#include <array>

#include "airmast/pages/config_page_set.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

class FileChooser;
class GeneralPageView;
class RadiusPageView;
class FilterPageView;
class StationPageView;
class OptionsPageView;
class FirmwarePageView;

class PageStack final : public QWidget, public ConfigPages {
 public:
  struct Ports {
    // The address controls' and the entry dialogs' boxes, and their caption.
    platform::MessageBox& boxes;
    std::function<std::string_view()> caption;
    FileChooser& files;
    // "Apply Changes" and "Refresh"; "Undo Changes" is the stack's own
    // unless given.
    PageActions actions;
    // The MAC filter entry dialogs; unset: the Qt dialogs, modal over the page.
    TabThree::EntryPrompt entry_prompt = {};
    // Also told of the firmware page's progress and outcome.
    FirmwareObserver* firmware_observer = nullptr;
  };

  // The firmware page's view is made when `pages` has its firmware page attached.
  PageStack(ConfigPageSet& pages, Ports ports, QWidget* parent = nullptr);
  ~PageStack() override;

  ConfigPageSet& model() { return pages_; }
  // 0 general, 1 RADIUS and DHCP, 2 MAC filter, 3 stations, 4 options, 5 firmware.
  PageView* page(int tab) const { return views_[static_cast<std::size_t>(tab)]; }
  GeneralPageView& general() const;
  RadiusPageView& radius() const;
  FilterPageView& filters() const;
  StationPageView& stations() const;
  OptionsPageView& options() const;
  // Null without a firmware page.
  FirmwarePageView* firmware() const;
  int shown_tab() const { return shown_; }
  void refresh_all();

  // ConfigPages
  int device_type() const override { return pages_.device_type(); }
  std::uint16_t firmware_version() const override { return pages_.firmware_version(); }
  std::string access_point_address() const override { return pages_.access_point_address(); }
  void show_tab(int tab) override;
  void clear_all() override;
  void load_record(std::span<const std::uint8_t> record) override;
  void station_table(std::span<const std::uint8_t> table) override;
  void show_gauges(const Gauge& link_quality, const Gauge& signal_level) override;
  void firmware_started() override { pages_.firmware_started(); }
  void firmware_block_acknowledged(std::int32_t status, std::uint16_t block) override {
    pages_.firmware_block_acknowledged(status, block);
  }
  void firmware_stop_confirmed() override { pages_.firmware_stop_confirmed(); }
  bool apply_checks() override { return pages_.apply_checks(); }
  std::optional<std::vector<std::uint8_t>> build_record() override;
  void start_firmware_upgrade() override;

 private:
  ConfigPageSet& pages_;
  std::array<PageView*, 6> views_{};
  bool record_shown_ = false;
  int shown_ = 0;
};

}  // namespace airmast::views
