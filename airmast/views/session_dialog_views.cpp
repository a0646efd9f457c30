/*
 * Builds the connect, login and change-password dialogs. Each one forwards the user's typing to
 * its model and calls the model's action when a button is clicked. refresh() copies model state
 * back into the widgets and focuses the first field while the model reports itself visible.
 * reject() handles Escape or closing the window: it cancels through the model only while the model
 * reports itself visible, then closes the window. make_password_edit gives the login and
 * change-password dialogs the same masked field.
 */
#include "airmast/views/session_dialog_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "airmast/views/ip_addr_edit.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {

constexpr int kPasswordLimit = 39;

}  // namespace

QLineEdit* make_password_edit(QWidget* parent) {
  QLineEdit* edit = make_edit(kPasswordLimit, parent);
  edit->setEchoMode(QLineEdit::Password);
  // The width is set to 24 'x' glyphs of the current font, independent of the character limit.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
  return edit;
}

// --- CommPort -------------------------------------------------------------------

CommPortView::CommPortView(CommPort& model, platform::MessageBox& boxes, QWidget* parent)
    : DialogView(parent), model_(model) {
  setWindowTitle(QStringLiteral("Connect"));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  address_ = new IpAddrEdit(boxes, false, this);
  list_ = new QComboBox(this);
  // The list is made as wide as the address control so both rows of the grid line up.
  list_->setMinimumWidth(address_->sizeHint().width());
  grid->addWidget(make_label("IP Address", this), 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(make_label("IP List", this), 1, 0);
  grid->addWidget(list_, 1, 1);
  outer->addLayout(grid);
  connect_ = make_default_button("Connect", this);
  web_ = make_button("WEB Server", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({connect_, web_, cancel}));

  // refresh() then copies model_.address() into the address control, so choosing an entry shows
  // its address.
  on_choice(list_, this, [this](int i) {
    model_.choose(i);
    refresh();
  });
  // Only a fully valid address reaches the model while typing; read(false) shows no box for a
  // partial one.
  address_->on_edited([this] {
    const auto read = address_->read(false);
    if (read.bad_field == 0) model_.set_address(read.bytes);
  });
  // Connect and WEB Server act only after take_address succeeds, and a bad field reports its error
  // box instead.
  on_click(connect_, this, [this] {
    if (take_address()) model_.connect();
  });
  on_click(web_, this, [this] {
    if (take_address()) model_.web_server();
  });
  on_click(cancel, this, [this] { model_.cancel(); });
  setMinimumWidth(340);
  refresh();
}

bool CommPortView::take_address() {
  const auto read = address_->read(true);
  if (read.bad_field != 0) return false;
  model_.set_address(read.bytes);
  return true;
}

void CommPortView::refresh() {
  // Keeps clear, addItems and setCurrentIndex from emitting the combo's signals, so a refresh
  // never feeds back into model_.choose.
  const QSignalBlocker quiet(list_);
  QStringList entries;
  for (const auto& a : model_.addresses()) entries << qtext(a);
  QStringList shown;
  for (int i = 0; i < list_->count(); ++i) shown << list_->itemText(i);
  // The list is rebuilt only when the model's entries differ from the shown ones; an unchanged
  // list of three is left as it is.
  if (entries != shown) {
    list_->clear();
    list_->addItems(entries);
  }
  list_->setCurrentIndex(model_.selected());
  address_->set_address(model_.address());
  if (model_.visible()) address_->setFocus(Qt::OtherFocusReason);
}

void CommPortView::reject() {
  // Only a model that reports itself visible is told to cancel; the window closes in either case.
  if (model_.visible()) model_.cancel();
  DialogView::reject();
}

// --- Passwd ---------------------------------------------------------------------

PasswdView::PasswdView(Passwd& model, QWidget* parent) : DialogView(parent), model_(model) {
  setWindowTitle(QStringLiteral("Password"));
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  password_ = make_password_edit(this);
  row->addWidget(make_label("Password :", this));
  row->addWidget(password_);
  outer->addLayout(row);
  ok_ = make_default_button("OK", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({ok_, cancel}));
  connect(password_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.set_password(platform::std_text(text)); });
  on_click(ok_, this, [this] { model_.ok(); });
  on_click(cancel, this, [this] { model_.cancel(); });
  refresh();
}

void PasswdView::refresh() {
  put_text(password_, model_.password());
  if (model_.visible()) password_->setFocus(Qt::OtherFocusReason);
}

void PasswdView::reject() {
  if (model_.visible()) model_.cancel();
  DialogView::reject();
}

// --- ChgPasswd ------------------------------------------------------------------

ChgPasswdView::ChgPasswdView(ChgPasswd& model, QWidget* parent) : DialogView(parent), model_(model) {
  setWindowTitle(QStringLiteral("Change Password"));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* labels[] = {"Old Password :", "New Password :", "Retype       :"};
  // Index 0 is the old password, 1 the new one and 2 the retype, matching the labels; field(i) and
  // the connections below use the same order.
  for (int i = 0; i < 3; ++i) {
    QLineEdit* edit = make_password_edit(this);
    fields_[static_cast<std::size_t>(i)] = edit;
    grid->addWidget(make_label(labels[i], this), i, 0);
    grid->addWidget(edit, i, 1);
  }
  outer->addLayout(grid);
  change_ = make_default_button("Change", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({change_, cancel}));
  connect(fields_[0], &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.set_old_password(platform::std_text(t)); });
  connect(fields_[1], &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.set_new_password(platform::std_text(t)); });
  connect(fields_[2], &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.set_retype(platform::std_text(t)); });
  on_click(change_, this, [this] { model_.change(); });
  on_click(cancel, this, [this] { model_.cancel(); });
  refresh();
}

void ChgPasswdView::refresh() {
  // Shown anew: the model emptied its fields.
  if (!isVisible()) {
    for (QLineEdit* f : fields_) f->clear();
  }
  // Focus goes to the old-password field, the first of the three.
  if (model_.visible()) fields_[0]->setFocus(Qt::OtherFocusReason);
}

void ChgPasswdView::reject() {
  if (model_.visible()) model_.cancel();
  DialogView::reject();
}

}  // namespace airmast::views
