/*
 * Builds the whole program from the ports it is given and connects the pieces by reference and by
 * callbacks. Members are constructed in their declaration order, so each one receives only objects
 * declared before it. Many callbacks capture this and reach dlg_, which is built late. The
 * constructor body then places the page stack, hands the dialog to the main window and registers
 * the child dialogs. open() shows the result.
 */
#include "apps/airmast/airmast_app.h"

#include "airmast/views/about_box.h"

namespace airmast::window {

// Reads dlg_'s caption on each call, not once, so members built before dlg_ can keep it. They must
// not call it until dlg_ exists.
std::function<std::string_view()> AirmastApp::caption() {
  return [this] { return dlg_.caption(); };
}

// In the stack_ initializer, the comma operator first attaches the firmware page to pages_ and
// then passes pages_ on. alarm_ is default-constructed before monitor_, which holds it.
AirmastApp::AirmastApp(AppPorts ports)
    : ports_(ports),
      settings_(ports.settings_folder),
      socket_(ports.net, ports.own_address, ports.boxes),
      pages_(PageContext{ports.boxes, caption()}, ports.own_address),
      link_(socket_, settings_, [this] { dlg_.ask_password(); }),
      firmware_(PageContext{ports.boxes, caption()},
                TabFive::Ports{ports.loop, link_, ports.http, [this] { return settings_.firmware_server(); },
                               [this] { return settings_.folder().string() + "/"; }, caption(),
                               [this] { return pages_.device_type(); }}),
      stack_((pages_.attach_firmware(&firmware_), pages_),
             views::PageStack::Ports{ports.boxes, caption(), ports.files,
                                     views::PageActions{[this] { dlg_.command(DlgCommand::Apply); }, {},
                                                        [this] { dlg_.command(DlgCommand::RefreshStations); }},
                                     {},
                                     ports.firmware_observer},
             &window_),
      // The progress window draws its own animation: there is no clip file to miss.
      progress_model_([](const std::string&) { return true; }),
      progress_(progress_model_, &window_),
      windows_(&window_),
      monitor_({ports.loop, ports.boxes, alarm_, windows_, settings_.folder().string() + "/"}),
      dlg_({ports.loop, socket_, ports.own_address, ports.boxes, settings_, progress_, window_, window_, windows_,
            stack_, alarm_, ports.shell, ports.ip_change}),
      comm_port_(dlg_.comm_port(), ports.boxes),
      passwd_(dlg_.passwd()),
      chg_passwd_(dlg_.chg_passwd()),
      local_conn_(dlg_.local_conn()) {
  // Places the page stack at kPageLeft, kPageTop and gives it the rest of kWindowRect.
  stack_.move(kPageLeft, kPageTop);
  stack_.resize(kWindowRect.right - kPageLeft, kWindowRect.bottom - kPageTop);
  window_.attach(&dlg_);
  // Each request builds a new modal about box and blocks in exec until it closes.
  window_.set_about([this] {
    views::AboutBox about(dlg_.caption(), &window_);
    about.exec();
  });
  alarm_.set_monitor(&monitor_);
  // The monitor reads the dialog's alarm state and clears its busy state through these callbacks.
  monitor_.attach([this] { return dlg_.alarm_state(); }, [this] { dlg_.clear_busy(); });
  windows_.attach(ChildDialog::CommPort, &comm_port_);
  windows_.attach(ChildDialog::Passwd, &passwd_);
  windows_.attach(ChildDialog::ChgPasswd, &chg_passwd_);
  windows_.attach(ChildDialog::LocalConn, &local_conn_);
  windows_.attach(ChildDialog::Alarm, &alarm_);
}

// The title is set from the dialog's caption before the window is shown and the dialog opened.
void AirmastApp::open() {
  window_.set_title(dlg_.caption());
  window_.show();
  dlg_.open();
}

}  // namespace airmast::window
