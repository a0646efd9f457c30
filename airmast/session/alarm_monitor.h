#pragma once
// The alarm window: two lamps that blink once a second in the colour of
// their alarm, the time each alarm was raised, the session's list of alarm
// events, and the daily report file every event is appended to
// ("<program directory>YYYYMMDD.rpt", CRLF lines, a three-line header when
// the day's file is new).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "airmast/session/child_windows.h"
#include "airmast/session/main_ports.h"
#include "airmast/session/skin.h"
#include "platform/loop/loop.h"
#include "platform/ui/message_box.h"

namespace airmast {

// Local calendar time, as the report shows it.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The machine's local time now.
LocalTime system_local_time();

enum class LampImage { Dark, Normal, Alarm };

// Where the lamps are drawn (11 x 11 pixels each).
class LampCanvas {
 public:
  virtual ~LampCanvas() = default;
  virtual void draw_lamp(LampImage image, const Rect& where) = 0;
};

inline constexpr Rect kEthernetLampRect{45, 42, 56, 53};
inline constexpr Rect kWirelessLampRect{45, 72, 56, 83};

// "------------------- ---------------------------------------" and so on.
std::string alarm_report_header();
// "YYYY/MM/DD hh:mm:ss"
std::string alarm_time_text(const LocalTime& t);
// "YYYYMMDD"
std::string alarm_date_text(const LocalTime& t);
// which: 1 Ethernet cable, 2 wireless link; empty for anything else.
std::string alarm_event_text(bool raised, int which);

class AlarmMonitor final : public AlarmWindow {
 public:
  struct Ports {
    platform::Loop& loop;
    platform::MessageBox& boxes;
    LampCanvas& lamps;
    ChildWindows& windows;
    // Ends with a path separator.
    std::string program_directory;
    std::function<LocalTime()> clock = system_local_time;
  };
  struct Row {
    std::string time;
    std::string contents;
    friend bool operator==(const Row&, const Row&) = default;
  };

  // Created with the main dialog, hidden; the lamp timer runs from here on.
  explicit AlarmMonitor(Ports ports);
  ~AlarmMonitor() override;
  AlarmMonitor(const AlarmMonitor&) = delete;
  AlarmMonitor& operator=(const AlarmMonitor&) = delete;

  // The main dialog's alarm state (bit 0 Ethernet cable, bit 1 wireless
  // link) and its busy flag; set once the main dialog exists.
  void attach(std::function<std::uint16_t()> alarm_state, std::function<void()> clear_busy);

  void alarm_raised(int which) override;
  void alarm_cleared(int which) override;
  // The "Clear" button and the end of a session: the list only.
  void clear_list() override;
  // The "Exit" button.
  void exit();

  // The status text of alarm `which` (1 or 2): the raise time, or empty.
  const std::string& status_text(int which) const;
  const std::vector<Row>& rows() const { return rows_; }
  int last_row() const { return static_cast<int>(rows_.size()) - 1; }
  int lamp_phase() const { return lamp_phase_; }
  // The report file an event at `t` goes to.
  std::string report_path(const LocalTime& t) const;

 private:
  void record(bool raised, int which);
  void append_to_report(const LocalTime& t, const std::string& line);
  void blink();

  Ports ports_;
  std::function<std::uint16_t()> alarm_state_;
  std::function<void()> clear_busy_;
  std::string status_[2];
  std::vector<Row> rows_;
  int lamp_phase_ = 0;
  platform::TimerId lamp_timer_ = 0;
};

}  // namespace airmast
