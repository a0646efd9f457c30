/*
 * Records alarm raise and clear events for two alarms: which 1 is the Ethernet cable alarm, which
 * 2 the wireless link alarm, and any other value is ignored. Each event is timestamped from the
 * clock port, added as a row to the in-memory list, stored as that alarm's status text, and
 * appended to a per-day report file in the program directory. A one-second periodic timer redraws
 * both lamps, reading the alarm bits through the callback supplied by attach.
 */
#include "airmast/session/alarm_monitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace airmast {

namespace {

constexpr std::string_view kHyphenLine = "------------------- ---------------------------------------";
constexpr std::string_view kTitleLine = "        time                         contents";

bool valid_which(int which) { return which == 1 || which == 2; }

// Writes all of `data`; false with errno set when the file refuses.
bool write_all(int fd, std::string_view data) {
  // Loops because write may take only part of the data; a call interrupted by a signal is retried.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

LocalTime system_local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string alarm_report_header() {
  std::string header;
  for (auto line : {kHyphenLine, kTitleLine, kHyphenLine}) {
    header += line;
    header += "\r\n";
  }
  return header;
}

std::string alarm_time_text(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string alarm_date_text(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

std::string alarm_event_text(bool raised, int which) {
  switch (which) {
    case 1: return raised ? "Ethernet cable alarm detected" : "Ethernet cable alarm clear";
    case 2: return raised ? "Wireless Link alarm detected" : "Wireless Link alarm clear";
    default: return {};
  }
}

AlarmMonitor::AlarmMonitor(Ports ports) : ports_(std::move(ports)) {
  // The timer captures this, and the destructor cancels it so the callback cannot outlive the
  // monitor.
  lamp_timer_ = ports_.loop.add_periodic(std::chrono::milliseconds(1000), [this] { blink(); });
}

AlarmMonitor::~AlarmMonitor() { ports_.loop.cancel(lamp_timer_); }

void AlarmMonitor::attach(std::function<std::uint16_t()> alarm_state, std::function<void()> clear_busy) {
  alarm_state_ = std::move(alarm_state);
  clear_busy_ = std::move(clear_busy);
}

void AlarmMonitor::alarm_raised(int which) { record(true, which); }
void AlarmMonitor::alarm_cleared(int which) { record(false, which); }

void AlarmMonitor::clear_list() { rows_.clear(); }

void AlarmMonitor::exit() {
  if (clear_busy_) clear_busy_();
  ports_.windows.hide(ChildDialog::Alarm);
}

const std::string& AlarmMonitor::status_text(int which) const {
  static const std::string none;
  // which 1 maps to status_[0]. Any other value returns a static empty string, so the returned
  // reference always stays valid.
  return valid_which(which) ? status_[which - 1] : none;
}

std::string AlarmMonitor::report_path(const LocalTime& t) const {
  return ports_.program_directory + alarm_date_text(t) + ".rpt";
}

void AlarmMonitor::record(bool raised, int which) {
  if (!valid_which(which)) return;
  const LocalTime t = ports_.clock();
  const std::string time = alarm_time_text(t);
  const std::string text = alarm_event_text(raised, which);
  rows_.push_back({time, text});
  // A raise stores its time as the status; a clear empties it.
  status_[which - 1] = raised ? time : std::string();
  append_to_report(t, time + " " + text + "\r\n");
}

void AlarmMonitor::append_to_report(const LocalTime& t, const std::string& line) {
  const std::string path = report_path(t);
  // An existing day's file is only ever appended to; a new one is created
  // exclusively, so a file that exists but cannot be opened is never
  // replaced by an empty one.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  std::string data = line;
  // Only a missing file leads to creation, and the header goes in only when this call created the
  // file. EEXIST means another writer created it between the two opens, so the line is appended
  // without a header.
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      data = alarm_report_header() + line;
    } else if (errno == EEXIST) {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
  }
  bool written = fd >= 0 && write_all(fd, data);
  // errno is saved before close can overwrite it; a close that fails after a good write still
  // counts as a failure.
  int cause = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (written) return;
  char text[512];
  std::snprintf(text, sizeof text, "Alarm report file creation is failed.\n(%s) : %d", path.c_str(), cause);
  ports_.boxes.show(text, "Alarm report", platform::MessageIcon::kStop);
}

void AlarmMonitor::blink() {
  // The phase flips every tick, so each lamp is dark on every other second.
  lamp_phase_ ^= 1;
  const std::uint16_t state = alarm_state_ ? alarm_state_() : 0;
  const auto image = [&](std::uint16_t bit) {
    if (lamp_phase_ == 0) return LampImage::Dark;
    // For example, state 0x0002 on a lit tick draws the Ethernet lamp Normal and the wireless lamp
    // Alarm.
    return (state & bit) != 0 ? LampImage::Alarm : LampImage::Normal;
  };
  ports_.lamps.draw_lamp(image(1), kEthernetLampRect);
  ports_.lamps.draw_lamp(image(2), kWirelessLampRect);
}

}  // namespace airmast
