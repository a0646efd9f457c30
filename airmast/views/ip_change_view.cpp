/*
 * Builds the IP change dialog over an IpChange model. It shows three address controls, an SSID
 * box, a channel list and a password box, each preset from the model. On OK the values are copied
 * back into the model only if all three addresses read without error, and the model's own ok check
 * then decides whether the dialog closes. QtIpChangePrompt builds a fresh dialog for each run and
 * reports whether it was accepted.
 */
#include "airmast/views/ip_change_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "airmast/views/ip_addr_edit.h"
#include "airmast/views/session_dialog_views.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

IpChangeView::IpChangeView(IpChange& model, platform::MessageBox& boxes, std::function<std::string_view()> caption,
                           QWidget* parent)
    : QDialog(parent), model_(model), boxes_(boxes), caption_(std::move(caption)) {
  setWindowTitle(QStringLiteral("IP Change"));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(make_label(IpChange::kExplanation, this));
  auto* grid = new QGridLayout;
  const char* labels[] = {"IP Address", "Subnet Mask", "Default Gateway"};
  // The pointers pair each address control with the model field it is preset from, in the same
  // order as the labels.
  const Ipv4Bytes* presets[] = {&model_.ip_address, &model_.subnet_mask, &model_.gateway};
  for (int i = 0; i < 3; ++i) {
    auto* edit = new IpAddrEdit(boxes, false, this);
    edit->set_address(*presets[i]);
    addresses_[static_cast<std::size_t>(i)] = edit;
    grid->addWidget(make_label(labels[i], this), i, 0);
    grid->addWidget(edit, i, 1);
  }
  ssid_ = make_edit(static_cast<int>(IpChange::kMaxSsid), this);
  ssid_->setText(qtext(model_.ssid()));
  grid->addWidget(make_label("SSID", this), 3, 0);
  grid->addWidget(ssid_, 3, 1);
  channel_ = make_number_list(1, IpChange::kChannelCount, this);
  // A negative channel_index is shown as no selection.
  put_index(channel_, model_.channel_index >= 0 ? std::optional<int>(model_.channel_index) : std::nullopt);
  grid->addWidget(make_label("Default Channel", this), 4, 0);
  grid->addWidget(channel_, 4, 1, Qt::AlignLeft);
  password_ = make_password_edit(this);
  grid->addWidget(make_label("Password", this), 5, 0);
  grid->addWidget(password_, 5, 1);
  outer->addLayout(grid);
  ok_ = make_default_button("OK", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({ok_, cancel}));
  on_click(ok_, this, [this] { ok(); });
  on_click(cancel, this, [this] { reject(); });
}

void IpChangeView::ok() {
  // Addresses are gathered locally first, so the model is left untouched when any of them fails.
  std::array<Ipv4Bytes, 3> taken{};
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    const auto read = addresses_[i]->read(true);
    // read(true) has already shown the error and focused the bad field; the dialog stays open.
    if (read.bad_field != 0) return;
    taken[i] = read.bytes;
  }
  model_.ip_address = taken[0];
  model_.subnet_mask = taken[1];
  model_.gateway = taken[2];
  model_.set_ssid(platform::std_text(ssid_->text()));
  // QComboBox gives -1 when nothing is chosen, and that value is stored as is.
  model_.channel_index = channel_->currentIndex();
  model_.password = platform::std_text(password_->text());
  // "Airmast" is the caption when no caption function was given. If the model's check fails, the
  // dialog stays open.
  if (model_.ok(boxes_, caption_ ? caption_() : std::string_view("Airmast"))) accept();
}

bool QtIpChangePrompt::run(IpChange& dialog) {
  // The dialog edits `dialog` in place, so the caller sees the new values after an accepted run.
  IpChangeView view(dialog, boxes_, caption_, parent_);
  return view.exec() == QDialog::Accepted;
}

}  // namespace airmast::views
