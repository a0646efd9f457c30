/*
 * Builds the TabFive firmware window: read-only device fields, the Internet or Local Disk source,
 * the file box with Browse or Default URL, two gradient bars, and Start and Stop. Each control
 * passes its input to the page model and then calls refresh, which reads every shown, checked and
 * enabled state back from the model. While the view lives it is the page's observer: it refreshes
 * on each progress or outcome report and passes that report on to forward. When destroyed, it
 * hands the observer slot back to forward.
 */
#include "airmast/views/firmware_page_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "airmast/views/file_chooser.h"
#include "airmast/views/gradient_bar.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {
constexpr const char* kFirmwareFilter = "Firmware Files (*.elf)|*.elf|All Files (*.*)|*.*|";

QLineEdit* read_only(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  return edit;
}
}  // namespace

FirmwarePageView::FirmwarePageView(TabFive& page, FileChooser& files, FirmwareObserver* forward, QWidget* parent)
    : PageView(parent), page_(page), files_(files), forward_(forward) {
  auto* outer = new QVBoxLayout(this);

  auto* device = new QGroupBox(this);
  auto* info = new QGridLayout(device);
  model_ = read_only(device);
  version_ = read_only(device);
  date_ = read_only(device);
  info->addWidget(make_label("Model Number", device), 0, 0);
  info->addWidget(model_, 0, 1);
  info->addWidget(make_label("Version", device), 1, 0);
  info->addWidget(version_, 1, 1);
  info->addWidget(make_label("Firmware creation date", device), 2, 0);
  info->addWidget(date_, 2, 1);
  outer->addWidget(device);

  auto* upgrade = new QGroupBox(this);
  auto* grid = new QGridLayout(upgrade);
  internet_ = new QRadioButton(QStringLiteral("Internet"), upgrade);
  local_ = new QRadioButton(QStringLiteral("Local Disk"), upgrade);
  auto* sources = new QHBoxLayout;
  sources->addWidget(internet_);
  sources->addWidget(local_);
  sources->addStretch();
  grid->addLayout(sources, 0, 0, 1, 3);
  file_ = make_edit(static_cast<int>(TabFive::kFileTextLimit), upgrade);
  browse_ = make_button("Browse", upgrade);
  default_url_ = make_button("Default URL", upgrade);
  grid->addWidget(file_, 1, 0, 1, 2);
  // "Browse" and "Default URL" share one place; the source decides which shows.
  auto* place = new QHBoxLayout;
  place->setSpacing(0);
  place->addWidget(browse_);
  place->addWidget(default_url_);
  grid->addLayout(place, 1, 2);

  // Each bar row puts the "from" label left of the bar and the "to" label right of it. The bar is
  // built on the page's own GradientProgressCtrl, so refresh only needs to ask it to repaint.
  const auto bar_row = [&](int row, const char* from, const char* to, GradientBar*& bar,
                           const GradientProgressCtrl& model) {
    grid->addWidget(make_label(from, upgrade), row, 0);
    bar = new GradientBar(&model, upgrade);
    bar->setMinimumHeight(bar->fontMetrics().height() + 8);
    grid->addWidget(bar, row, 1);
    grid->addWidget(make_label(to, upgrade), row, 2);
  };
  bar_row(2, "Internet", "Local Disk", download_bar_, page_.download_bar());
  bar_row(3, "Local Disk", "Access Point", block_bar_, page_.block_bar());
  grid->setColumnStretch(1, 1);
  outer->addWidget(upgrade);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  start_ = make_button("Start", this);
  stop_ = make_button("Stop", this);
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  outer->addLayout(buttons);
  outer->addStretch();

  connect(internet_, &QRadioButton::clicked, this, [this] {
    page_.choose_source(FirmwareSource::Internet);
    refresh();
  });
  connect(local_, &QRadioButton::clicked, this, [this] {
    page_.choose_source(FirmwareSource::LocalDisk);
    refresh();
  });
  connect(file_, &QLineEdit::textEdited, this, [this](const QString& text) {
    page_.set_file_text(platform::std_text(text));
    refresh();
  });
  on_click(browse_, this, [this] {
    // Browse presets "*.elf", which run() treats as a pattern and does not preselect. A chosen
    // path replaces the file text; a cancel leaves it unchanged.
    if (const auto path = files_.open_file({"", kFirmwareFilter, "*.elf", "elf"})) page_.set_file_text(*path);
    refresh();
  });
  on_click(default_url_, this, [this] {
    page_.default_url();
    refresh();
  });
  on_click(start_, this, [this] {
    page_.start();
    refresh();
  });
  on_click(stop_, this, [this] {
    page_.stop();
    refresh();
  });
  // From here on the page's reports reach this view, and forward receives them only through it.
  page_.set_observer(this);
  refresh();
}

// Gives the observer slot back to forward, so a program watching the upgrade keeps getting reports
// once the view is gone.
FirmwarePageView::~FirmwarePageView() { page_.set_observer(forward_); }

// The window is redrawn before the report goes on to forward, when there is one; outcomes follow
// the same order.
void FirmwarePageView::firmware_progress(const FirmwareProgress& progress) {
  refresh();
  if (forward_) forward_->firmware_progress(progress);
}

void FirmwarePageView::firmware_outcome(FirmwareOutcome outcome) {
  refresh();
  if (forward_) forward_->firmware_outcome(outcome);
}

void FirmwarePageView::refresh() {
  put_text(model_, page_.model_text());
  put_text(version_, page_.version_text());
  put_text(date_, page_.date_text());
  const bool on = page_.enabled();
  internet_->setChecked(page_.source() == FirmwareSource::Internet);
  local_->setChecked(page_.source() == FirmwareSource::LocalDisk);
  internet_->setEnabled(on);
  local_->setEnabled(on);
  put_text(file_, page_.file_text());
  file_->setEnabled(on);
  // While the page is disabled, Browse stays visible but is enabled only if browse_visible holds.
  // Once enabled, Browse shows exactly when the model says.
  browse_->setVisible(page_.browse_visible() || !on);
  browse_->setEnabled(page_.browse_visible());
  default_url_->setVisible(page_.default_url_visible());
  start_->setEnabled(page_.start_enabled());
  stop_->setEnabled(page_.stop_enabled());
  // update() only schedules a repaint of each bar from the control it was built on.
  download_bar_->update();
  block_bar_->update();
}

}  // namespace airmast::views
