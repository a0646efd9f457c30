#pragma once
// The program's windows and models put together: the main dialog over the
// skinned main window, the six pages as its tabs, the progress dialog, the
// session's dialogs, the alarm window and monitor. What reaches the world
// (the network, the message boxes, files, the browser) comes in as ports,
// so the program and its tests build the same thing.

#include <filesystem>
#include <memory>

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/firmware_link.h"
#include "airmast/pages/prog_dlg.h"
#include "airmast/pages/tab_five.h"
#include "airmast/session/airmast_dlg.h"
#include "airmast/session/alarm_monitor.h"
#include "airmast/session/manager_socket.h"
#include "airmast/session/settings.h"
#include "airmast/views/alarm_window_view.h"
#include "airmast/views/dialog_windows.h"
#include "airmast/views/file_chooser.h"
#include "airmast/views/local_conn_view.h"
#include "airmast/views/page_stack.h"
#include "airmast/views/prog_dlg_view.h"
#include "airmast/views/session_dialog_views.h"
#include "apps/airmast/main_window_view.h"
#include "platform/http/http_download.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/own_address.h"
#include "platform/ui/message_box.h"

namespace airmast::window {

struct AppPorts {
  platform::Loop& loop;
  platform::DatagramSocket& net;
  const platform::OwnAddress& own_address;
  platform::MessageBox& boxes;
  std::filesystem::path settings_folder;
  platform::HttpDownload& http;
  views::FileChooser& files;
  IpChangePrompt& ip_change;
  Shell& shell;
  // Also told of the firmware page's progress, once its view has redrawn.
  FirmwareObserver* firmware_observer = nullptr;
};

class AirmastApp {
 public:
  explicit AirmastApp(AppPorts ports);
  AirmastApp(const AirmastApp&) = delete;
  AirmastApp& operator=(const AirmastApp&) = delete;

  // Shows the main window and starts the dialog (the start-up connect or
  // the connect dialog follows a moment later).
  void open();

  AirmastDlg& dlg() { return dlg_; }
  AirmastSettings& settings() { return settings_; }
  MainWindowView& window() { return window_; }
  views::PageStack& pages() { return stack_; }
  views::ProgDlgView& progress() { return progress_; }
  views::AlarmWindowView& alarm() { return alarm_; }
  views::CommPortView& comm_port() { return comm_port_; }
  views::PasswdView& passwd() { return passwd_; }
  views::ChgPasswdView& chg_passwd() { return chg_passwd_; }
  views::LocalConnView& local_conn() { return local_conn_; }

 private:
  std::function<std::string_view()> caption();

  AppPorts ports_;
  AirmastSettings settings_;
  ManagerSocket socket_;
  ConfigPageSet pages_;
  SocketFirmwareLink link_;
  TabFive firmware_;
  MainWindowView window_;
  views::PageStack stack_;
  ProgDlg progress_model_;
  views::ProgDlgView progress_;
  views::DialogWindows windows_;
  views::AlarmWindowView alarm_;
  AlarmMonitor monitor_;
  AirmastDlg dlg_;
  views::CommPortView comm_port_;
  views::PasswdView passwd_;
  views::ChgPasswdView chg_passwd_;
  views::LocalConnView local_conn_;
};

}  // namespace airmast::window
