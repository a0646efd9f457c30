#pragma once
// The small ports through which the main dialog acts on what lies outside
// its logic: the progress window, the main window itself, the configuration
// pages, the alarm window and the shell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "airmast/session/wording.h"

namespace airmast {

// The small window with the animation that stands in front of every flow.
class ProgressDialog {
 public:
  virtual ~ProgressDialog() = default;
  virtual void create() = 0;
  // Caption and lower line `title`, upper two-line field `message`.
  virtual void show(std::string_view title, std::string_view message) = 0;
  // The window goes away (it is created anew for the next flow).
  virtual void hide() = 0;
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void set_title(std::string_view title) = 0;
  virtual void minimise() = 0;
  // The pointer went down outside every hotspot: move the window with it,
  // as if its caption had been grabbed.
  virtual void begin_move() = 0;
  virtual void show_about() = 0;
  // The window is gone; the program ends.
  virtual void destroy() = 0;
};

// A gauge value on the general page, already limited to its scale.
struct Gauge {
  int value = 0;
  int low = 0;
  int high = 0;
  bool warning = false;  // at most 30 % of the top
  friend bool operator==(const Gauge&, const Gauge&) = default;
};

// The configuration pages as tabs of the main window.
class ConfigPages {
 public:
  virtual ~ConfigPages() = default;
  // The general page's type list row, -1 before a record came; what it
  // names is device_type_at() of it.
  virtual int device_type() const = 0;
  // From the record; decides whether keep-alive replies carry alarm bits.
  virtual std::uint16_t firmware_version() const = 0;
  // The access point's address as the general page holds it, dotted text.
  virtual std::string access_point_address() const = 0;

  // Hides every page, then shows page `tab` at its place.
  virtual void show_tab(int tab) = 0;
  // The session ended: every page forgets what it showed.
  virtual void clear_all() = 0;
  // MSG_GET_CONFIG_RSP: general, RADIUS and DHCP, MAC filter, firmware,
  // options page, in that order.
  virtual void load_record(std::span<const std::uint8_t> record) = 0;
  virtual void station_table(std::span<const std::uint8_t> table) = 0;
  virtual void show_gauges(const Gauge& link_quality, const Gauge& signal_level) = 0;

  virtual void firmware_started() = 0;
  virtual void firmware_block_acknowledged(std::int32_t status, std::uint16_t block) = 0;
  virtual void firmware_stop_confirmed() = 0;

  // "Apply Changes" was pressed: the pages' own checks before the password
  // is asked for; false (with the page's message shown) stops it there.
  virtual bool apply_checks() { return true; }
  // The password was accepted for "apply": the whole record from all pages,
  // or nothing when a page refused its entries.
  virtual std::optional<std::vector<std::uint8_t>> build_record() = 0;
  // The password was accepted for a firmware upgrade.
  virtual void start_firmware_upgrade() = 0;
};

// The alarm window's side of the alarm events.
class AlarmWindow {
 public:
  virtual ~AlarmWindow() = default;
  // which: 1 Ethernet cable, 2 wireless link.
  virtual void alarm_raised(int which) = 0;
  virtual void alarm_cleared(int which) = 0;
  virtual void clear_list() = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens `url` in the user's browser.
  virtual void open_url(std::string_view url) = 0;
};

}  // namespace airmast
