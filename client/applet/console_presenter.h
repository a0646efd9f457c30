#pragma once
// The sheet without a window: for the applet's host program in a shell and
// for scripts. It prints the sheet's pages as the models show them and takes
// one command a line from standard input ("ok", "cancel", "apply", "page N",
// end of input = cancel); when another program asks the sheet forward it
// says so.

#include <cstdio>
#include <memory>

#include "client/applet/applet.h"

namespace applet {

class ConsolePresenter final : public SheetPresenter {
 public:
  ConsolePresenter(int input_fd = 0, std::FILE* output = stdout);

  platform::Loop& loop() override { return *loop_; }
  Orientation orientation() override;
  platform::MessageBox& messages() override { return messages_; }
  SheetResult run(ConfigSheet& sheet) override;

 private:
  void print_page(ConfigSheet& sheet, int index);

  int input_fd_;
  std::FILE* output_;
  std::unique_ptr<platform::Loop> loop_;
  platform::StderrMessageBox messages_;
};

// The presenter the applet library uses: the window front end from its
// library ($KORAL_CFG_VIEWS, else "libkoralcfg_views.so", exporting
// `applet::SheetPresenter* KoralCfgCreatePresenter()`), or the console one
// when that is not there, declines (no display), or $KORAL_CFG_CONSOLE is set.
std::unique_ptr<SheetPresenter> load_presenter();

}  // namespace applet
