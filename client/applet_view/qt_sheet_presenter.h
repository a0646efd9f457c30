#pragma once
// The applet's window front end: the sheet runs as a modal window on Qt's
// event loop, its message boxes are windows, and the screen Qt reports
// chooses between the landscape and portrait templates ($KORAL_SCREEN,
// "WIDTHxHEIGHT", stands for the screen when set).

#include <QApplication>

#include <functional>
#include <memory>

#include "client/applet/applet.h"
#include "platform/ui/qt_loop.h"
#include "platform/ui/qt_message_box.h"

namespace applet_view {

class SheetView;

class QtSheetPresenter final : public applet::SheetPresenter {
 public:
  // Nothing (after saying why on standard error) when no window can be
  // shown here. Makes the process's QApplication when it has none yet, as
  // when the applet library is loaded by a program without windows of its own.
  static std::unique_ptr<QtSheetPresenter> create(const char* program, const client::Resources& resources);
  // The same with resources of its own, loaded as the programs load KORALRES.
  static std::unique_ptr<QtSheetPresenter> create(const char* program);
  ~QtSheetPresenter() override;

  platform::Loop& loop() override { return *loop_; }
  applet::Orientation orientation() override;
  // Where nobody sees a window (the offscreen and minimal platforms) a box
  // could never be answered: its text goes to standard error instead.
  platform::MessageBox& messages() override;
  applet::SheetResult run(applet::ConfigSheet& sheet) override;

  // Called with each sheet window once it is shown.
  void on_shown(std::function<void(SheetView&)> hook) { on_shown_ = std::move(hook); }

 private:
  QtSheetPresenter(std::unique_ptr<QApplication> app, std::unique_ptr<client::Resources> own,
                   const client::Resources& resources);

  std::unique_ptr<QApplication> app_;  // only when made here
  std::unique_ptr<client::Resources> own_resources_;
  const client::Resources& resources_;
  std::unique_ptr<platform::QtLoop> loop_;
  platform::QtMessageBox messages_;
  platform::StderrMessageBox unseen_messages_;
  std::function<void(SheetView&)> on_shown_;
};

}  // namespace applet_view
