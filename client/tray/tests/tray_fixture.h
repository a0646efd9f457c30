#pragma once
// The tray's model in a test: one installed adapter of ours in a fresh
// registry, a scripted driver that answers as a connected PC Card does, a
// shell that records what the notification area and the window were told,
// an applet library that records its openings, and the virtual loop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "client/applet/tests/fake_device.h"
#include "client/common/adapter_discovery.h"
#include "client/tray/tray_window.h"
#include "drivers/usb/usb_oids.h"
#include "platform/system/service_status.h"
#include "platform/testing/scratch_dir.h"

namespace tray::testing {

using applet::testing::FakeDevice;
constexpr auto HKLM = platform::RegRoot::LocalMachine;

inline std::vector<std::uint8_t> u32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

class RecordingShell final : public TrayShell {
 public:
  // Everything told, one line each: "add 128 <tip>", "modify 512 <tip>",
  // "delete", "radio off", "beep", "menu 1", "forward", "about", "ended".
  std::vector<std::string> log;
  Point at;
  bool ctrl_shift = false;
  ExitAnswer exit_answer;
  std::optional<std::uint32_t> menu_choice;
  std::vector<int> menus_shown;
  // The items of the last menu shown, as they were then.
  std::vector<TrayMenuItem> last_menu;
  std::optional<applet::AboutBox> about;
  bool window_shown = true;

  std::vector<std::string> icon_changes() const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.rfind("add", 0) == 0 || l.rfind("modify", 0) == 0 || l == "delete") out.push_back(l);
    return out;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  bool add_icon(std::uint32_t icon, std::string_view tip) override {
    log.push_back("add " + std::to_string(icon) + " " + std::string(tip));
    return true;
  }
  bool modify_icon(std::uint32_t icon, std::string_view tip) override {
    log.push_back("modify " + std::to_string(icon) + " " + std::string(tip));
    return true;
  }
  void delete_icon() override { log.push_back("delete"); }
  void radio_shown(bool on) override { log.push_back(on ? "radio on" : "radio off"); }
  void set_window(std::string_view title, std::uint32_t icon) override {
    log.push_back("window " + std::to_string(icon) + " " + std::string(title));
  }
  void show_window(bool shown) override { window_shown = shown; }
  void bring_forward() override { log.push_back("forward"); }
  platform::ScreenSize screen() override { return {}; }
  Point cursor() override { return at; }
  bool ctrl_and_shift_held() override { return ctrl_shift; }
  void beep() override { log.push_back("beep"); }
  bool track_menu(const TrayMenu& menu, int index, Point, std::optional<std::uint32_t>& chosen) override {
    log.push_back("menu " + std::to_string(index));
    menus_shown.push_back(index);
    if (menu.sub_menu(index)) last_menu = *menu.sub_menu(index);
    chosen = menu_choice;
    return true;
  }
  ExitAnswer ask_exit() override {
    log.push_back("exit question");
    return exit_answer;
  }
  void show_about(const applet::AboutBox& box) override {
    log.push_back("about");
    about = box;
  }
  void ended() override { log.push_back("ended"); }
};

class RecordingApplet final : public AppletLibrary {
 public:
  struct Opening {
    int action;
    std::string word;
    bool operator==(const Opening&) const = default;
  };
  bool present = true;
  std::vector<Opening> openings;
  // Runs inside Configure, as the sheet would while it is open.
  std::function<void()> while_open;

  bool load() override { return present; }
  int configure(int action, const std::string&, const std::string&, const std::string& word) override {
    openings.push_back({action, word});
    if (while_open) while_open();
    return 1;
  }
  void unload() override {}
};

class TrayTest : public ::testing::Test {
 protected:
  TrayTest()
      : registry_(scratch_ / "registry.db"), helpers_(registry_, platform::WindowsFamily::Win2000Xp),
        resources_(client::Resources::load_from("koral-no-such-library.so")) {
    ::setenv("KORAL_RUNTIME_DIR", (scratch_.path() / "run").c_str(), 1);
    const auto layout = client::AdapterLayout::for_version(platform::version_word(platform::WindowsFamily::Win2000Xp));
    parameters_ = client::install_adapter(helpers_, layout, "0001", "1", "Corvane Quillon Wireless LAN PC Card");
    device_.parameters = parameters_;
    connected_pccard(15);
  }
  ~TrayTest() override {
    window_.reset();
    ::unsetenv("KORAL_RUNTIME_DIR");
  }

  // A PC Card in an infrastructure network with the link up at `quality`,
  // its radio on, and an NDIS 5.0 driver that fails the 802.11 requests.
  void connected_pccard(std::uint8_t quality) {
    device_.answers[OID_PRIV_GET_NETWORK_TYPE] = {1};
    device_.answers[OID_PRIV_LINK_STATE] = u32(1);
    device_.answers[OID_PRIV_LINK_QUALITY] = {quality};
    device_.answers[OID_PRIV_GET_RADIO] = u32(1);
    device_.answers[OID_GEN_DRIVER_VERSION] = {0x00, 0x05};
    device_.failing_codes.insert(OID_802_11_NETWORK_TYPE_IN_USE);
  }
  // A USB adapter whose NDIS 5.1 driver answers the 802.11 requests.
  void usb_adapter() {
    device_.answers[OID_GEN_DRIVER_VERSION] = {0x01, 0x05};
    device_.answers[OID_802_11_NETWORK_TYPE_IN_USE] = u32(1);
    device_.failing_codes.erase(OID_802_11_NETWORK_TYPE_IN_USE);
  }
  // The wireless service runs and claims the adapter "0001".
  void service_in_control() {
    usb_adapter();
    platform::set_service_state("WZCSVC", platform::SERVICE_RUNNING);
    helpers_.write_dword(HKLM, std::string(kServiceInterfacesKey) + "0001", "ControlFlags", 0x8000);
  }

  TrayServices services() {
    return TrayServices{loop_,
                        *device_port_,
                        helpers_,
                        *resources_in_use_,
                        *shell_port_,
                        applet_,
                        [this] { ++startup_entries_removed_; },
                        platform::query_service_state,
                        platform::broadcast_message};
  }
  TrayWindow& make_window(const std::string& command_line = "") {
    window_ = std::make_unique<TrayWindow>(services(), CommandLine(command_line));
    return *window_;
  }
  // A window that has started and shown its icon at the first poll.
  TrayWindow& running(const std::string& command_line = "") {
    auto& w = make_window(command_line);
    EXPECT_TRUE(w.start());
    tick();
    EXPECT_TRUE(w.icon_present());
    return w;
  }
  void tick(int seconds = 1) { loop_.run_for(std::chrono::seconds(seconds)); }
  long enable_radio() {
    long v = -1;
    helpers_.read_number(HKLM, parameters_, "EnableRadio", v);
    return v;
  }

  koral_testing::ScratchDir scratch_;
  platform::Registry registry_;
  client::RegistryHelpers helpers_;
  client::Resources resources_;
  const client::Resources* resources_in_use_ = &resources_;
  platform::VirtualLoop loop_;
  FakeDevice device_;
  applet::DeviceAccess* device_port_ = &device_;
  RecordingShell shell_;
  TrayShell* shell_port_ = &shell_;
  RecordingApplet applet_;
  int startup_entries_removed_ = 0;
  std::string parameters_;
  std::unique_ptr<TrayWindow> window_;
};

}  // namespace tray::testing
