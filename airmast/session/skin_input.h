#pragma once
// The skin as a front end of the main dialog: which hotspot the mouse is on,
// which of them answer in the session's present state, the hover pictures
// and the selected tab. A click becomes a command of the dialog or a page
// shown; nothing here knows how a flow runs.

#include "airmast/session/dlg_commands.h"
#include "airmast/session/main_ports.h"
#include "airmast/session/skin.h"
#include "airmast/session/wording.h"

namespace airmast {

// What the skin needs of the session behind it.
class SkinSession {
 public:
  virtual ~SkinSession() = default;
  // Busy with a flow or a dialog: no input is taken.
  virtual bool busy() const = 0;
  virtual bool closed() const = 0;
  virtual SessionState state() const = 0;
  virtual DeviceType device_type() const = 0;
  // Runs a command the gate has already let through.
  virtual void run_command(DlgCommand command) = 0;
};

class SkinInput {
 public:
  SkinInput(SkinSession& session, SkinCanvas& canvas, MainWindow& window, ConfigPages& pages)
      : session_(session), canvas_(canvas), window_(window), pages_(pages) {}

  void paint();
  void mouse_down(int x, int y);
  void mouse_move(int x, int y);
  // Enter and Escape would close a dialog; the main window swallows them.
  static bool swallows_key(int key_code);

  // Whether a click (or, with `hovering`, a pointer move) on `hotspot` is
  // ignored in the present state.
  bool ignores(int hotspot, bool hovering) const;

  // The session ended: back to the first page.
  void back_to_first_tab();
  int current_tab() const { return current_tab_; }
  int hovered() const { return hovered_; }

 private:
  void show_tab(int tab);

  SkinSession& session_;
  SkinCanvas& canvas_;
  MainWindow& window_;
  ConfigPages& pages_;
  int current_tab_ = 0;
  int hovered_ = kNoHotspot;
};

}  // namespace airmast
