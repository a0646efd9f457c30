#pragma once
// The firmware page (TabFive): the device's model and version, the source of
// a new image, the two transfer bars and "Start" and "Stop". The page tells
// the view of its progress; the view hands it on to `forward` when the
// program watches the upgrade too.

#include "airmast/pages/tab_five.h"
#include "airmast/views/view_widgets.h"

class QRadioButton;

namespace airmast::views {

class FileChooser;
class GradientBar;

class FirmwarePageView final : public PageView, public FirmwareObserver {
 public:
  FirmwarePageView(TabFive& page, FileChooser& files, FirmwareObserver* forward = nullptr, QWidget* parent = nullptr);
  ~FirmwarePageView() override;
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("Firmware"); }

  // FirmwareObserver
  void firmware_progress(const FirmwareProgress& progress) override;
  void firmware_outcome(FirmwareOutcome outcome) override;

  QLineEdit* file() const { return file_; }
  QPushButton* browse() const { return browse_; }
  QPushButton* start() const { return start_; }
  QPushButton* stop() const { return stop_; }
  QRadioButton* source(FirmwareSource s) const { return s == FirmwareSource::Internet ? internet_ : local_; }
  GradientBar* download_bar() const { return download_bar_; }
  GradientBar* block_bar() const { return block_bar_; }

 private:
  TabFive& page_;
  FileChooser& files_;
  FirmwareObserver* forward_;
  QLineEdit *model_, *version_, *date_;
  QRadioButton *internet_, *local_;
  QLineEdit* file_;
  QPushButton *browse_, *default_url_, *start_, *stop_;
  GradientBar *download_bar_, *block_bar_;
};

}  // namespace airmast::views
