#pragma once
// The settings sheet: five pages (configuration, WEP, link status, About,
// and PC Card where the system offers it) around one adapter, held by the
// named mutex "Quillon Wireless Settings" so that only one sheet runs; a
// second one broadcasts "KORALCFG.CPL POPUP" instead, which brings the
// running sheet forward.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/applet/about_page.h"
#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/pccard_page.h"
#include "client/applet/wep_page.h"
#include "platform/system/named_mutex.h"
#include "platform/system/window_messages.h"

namespace applet {

inline constexpr const char* kSheetMutexName = "Quillon Wireless Settings";
inline constexpr const char* kPopupMessage = "KORALCFG.CPL POPUP";
// The sheet's system menu item that shows the About box, and the range of
// system commands that do.
inline constexpr unsigned kAboutCommand = 2448;
inline constexpr const char* kAboutMenuText = "&About KORALCFG...";

enum class SheetResult { kOk, kCancel };

struct AboutBox {
  std::string caption;
  std::vector<std::string> lines;  // four
};

class ConfigSheet {
 public:
  // The sheet for `context`'s adapter; nullptr (after the broadcast) when
  // another sheet already runs. `command_word` chooses the start page when
  // the applet was entered through Configure with action 3.
  static std::unique_ptr<ConfigSheet> create(AppletContext& context, int configure_action,
                                             std::string_view command_word);
  ~ConfigSheet();

  // "Quillon Wireless LAN Settings" (or the tall screen's title), at most
  // 127 characters.
  const std::string& caption() const { return caption_; }
  // The window title now: while the configuration page is shown, the
  // profile name + " - " + the sheet title; else the caption.
  std::string title() const;

  // The pages in their order on the sheet.
  const std::vector<PageModel*>& pages() const { return pages_; }
  int start_page() const { return start_page_; }
  int current_page() const { return current_; }
  // Shows the page: the one shown before is deactivated, this one activated.
  void show_page(int index);

  ConfigPage& config() { return *config_; }
  WepPage& wep() { return *wep_; }
  LinkPage& link() { return *link_; }
  AboutPage& about() { return *about_; }
  PcCardPage* pccard() { return pccard_.get(); }

  // The sheet ends: with any result but Cancel the configuration and WEP
  // pages write and apply what they hold, and the PC Card page writes its
  // values. False when a page refused (its message was shown; the sheet
  // stays open).
  bool end(SheetResult result);
  bool ended() const { return ended_; }

  // A system command: 0x990..0x99F shows the About box. False for others.
  bool system_command(unsigned command, AboutBox& box) const;
  static AboutBox about_box();

  // Every event of the sheet and its pages, the page's index with it
  // (-1 for the sheet itself: kBroughtToFront).
  using Listener = std::function<void(int page, const PageEvent&)>;
  void add_listener(Listener listener);

 private:
  ConfigSheet(AppletContext& context, std::unique_ptr<platform::NamedMutex> mutex);

  AppletContext& context_;
  std::unique_ptr<platform::NamedMutex> mutex_;
  std::unique_ptr<platform::MessageWindow> window_;
  std::string caption_;
  std::unique_ptr<ConfigPage> config_;
  std::unique_ptr<WepPage> wep_;
  std::unique_ptr<LinkPage> link_;
  std::unique_ptr<AboutPage> about_;
  std::unique_ptr<PcCardPage> pccard_;
  std::vector<PageModel*> pages_;
  std::vector<Listener> listeners_;
  int start_page_ = 0;
  int current_ = -1;
  bool ended_ = false;
};

}  // namespace applet
