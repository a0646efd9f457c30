/*
 * Implements each port the dialog uses with a recorder that appends calls and their arguments to
 * public vectors or counters. A few also answer: FakePages returns a configured device type,
 * firmware and record, and RecordingAlarm can forward to a real alarm window. ScriptedIpChange
 * plays the IP change dialog. Tests set the answering fields before driving the dialog and read
 * the recorded ones afterwards.
 */
#pragma once
// Recording stand-ins for the main dialog's ports, shared by the dialog and
// flow tests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "airmast/session/child_windows.h"
#include "airmast/session/ip_change.h"
#include "airmast/session/main_ports.h"
#include "airmast/session/skin.h"

namespace airmast::testing {

// create counts and opens, while hide only closes and leaves the texts in place. `messages` keeps
// every message ever shown.
struct RecordingProgress final : ProgressDialog {
  void create() override {
    ++created;
    open = true;
  }
  void show(std::string_view t, std::string_view m) override {
    title = t;
    message = m;
    messages.emplace_back(m);
  }
  void hide() override { open = false; }
  int created = 0;
  bool open = false;
  std::string title, message;
  std::vector<std::string> messages;
};

struct RecordingWindow final : MainWindow {
  void set_title(std::string_view t) override { title = t; }
  void minimise() override { ++minimised; }
  void begin_move() override { ++moves; }
  void show_about() override { ++abouts; }
  void destroy() override { destroyed = true; }
  std::string title;
  int minimised = 0, moves = 0, abouts = 0;
  bool destroyed = false;
};

// Every draw is kept with its image, index and rectangle, and `count` tallies the draws by image.
struct RecordingCanvas final : SkinCanvas {
  struct Draw {
    SkinImage image;
    int which;
    Rect where;
  };
  void draw(SkinImage image, int which, const Rect& where) override { draws.push_back({image, which, where}); }
  void invalidate(const Rect& where) override { invalidated.push_back(where); }
  int count(SkinImage image) const {
    int n = 0;
    for (const auto& d : draws) n += d.image == image;
    return n;
  }
  std::vector<Draw> draws;
  std::vector<Rect> invalidated;
};

struct RecordingChildren final : ChildWindows {
  void show(ChildDialog which) override { shown.push_back(which); }
  void hide(ChildDialog which) override { hidden.push_back(which); }
  int times_shown(ChildDialog which) const {
    int n = 0;
    for (auto c : shown) n += c == which;
    return n;
  }
  std::vector<ChildDialog> shown, hidden;
};

struct FakePages final : ConfigPages {
  int device_type() const override { return static_cast<int>(type); }
  std::uint16_t firmware_version() const override { return firmware; }
  std::string access_point_address() const override { return address; }
  void show_tab(int tab) override { tabs_shown.push_back(tab); }
  void clear_all() override { ++cleared; }
  void load_record(std::span<const std::uint8_t> record) override {
    records.emplace_back(record.begin(), record.end());
    // The reported device type switches to type_after_load once a record is loaded, so code that
    // reads device_type before and after the load sees different values.
    if (type_after_load) type = *type_after_load;
  }
  void station_table(std::span<const std::uint8_t> table) override {
    tables.emplace_back(table.begin(), table.end());
  }
  void show_gauges(const Gauge& lq, const Gauge& sl) override { gauges.emplace_back(lq, sl); }
  void firmware_started() override { ++fw_started; }
  void firmware_block_acknowledged(std::int32_t, std::uint16_t block) override { acked.push_back(block); }
  void firmware_stop_confirmed() override { ++fw_stopped; }
  // Hands back record_to_apply as it stands; left empty, it yields no record.
  std::optional<std::vector<std::uint8_t>> build_record() override { return record_to_apply; }
  void start_firmware_upgrade() override { ++fw_upgrades; }

  DeviceType type = DeviceType::Unknown;
  std::optional<DeviceType> type_after_load;
  std::uint16_t firmware = 0x0204;
  std::string address;
  std::vector<int> tabs_shown;
  int cleared = 0;
  std::vector<std::vector<std::uint8_t>> records, tables;
  std::vector<std::pair<Gauge, Gauge>> gauges;
  int fw_started = 0, fw_stopped = 0, fw_upgrades = 0;
  std::vector<std::uint16_t> acked;
  std::optional<std::vector<std::uint8_t>> record_to_apply;
};

// Records the alarm events and hands them on to `forward` when a test puts
// the real alarm window behind it.
struct RecordingAlarm final : AlarmWindow {
  // Each event is recorded as a pair of raised-or-cleared and alarm index before being forwarded,
  // so it is recorded even when no forward is set.
  void alarm_raised(int which) override {
    events.emplace_back(true, which);
    if (forward) forward->alarm_raised(which);
  }
  void alarm_cleared(int which) override {
    events.emplace_back(false, which);
    if (forward) forward->alarm_cleared(which);
  }
  void clear_list() override {
    ++lists_cleared;
    if (forward) forward->clear_list();
  }
  std::vector<std::pair<bool, int>> events;
  int lists_cleared = 0;
  AlarmWindow* forward = nullptr;
};

struct RecordingShell final : Shell {
  void open_url(std::string_view url) override { urls.emplace_back(url); }
  std::vector<std::string> urls;
};

// Plays the user of the modal IP change dialog: looks at the presets, fills
// in `fill`, and presses OK until the dialog accepts or `give_up` says so.
struct ScriptedIpChange final : IpChangePrompt {
  // Each run first keeps a copy of the dialog as presented, before `fill` changes it. Cancel
  // returns false without pressing OK. Otherwise the result is whether one press of OK is
  // accepted, with any complaint going through `boxes`.
  bool run(IpChange& dialog) override {
    presets.push_back(dialog);
    if (cancel) return false;
    if (fill) fill(dialog);
    return dialog.ok(*boxes, "Airmast");
  }
  // Must be set before run is called; DialogRig points it at its own message box.
  platform::MessageBox* boxes = nullptr;
  bool cancel = false;
  std::function<void(IpChange&)> fill;
  std::vector<IpChange> presets;
};

}  // namespace airmast::testing
