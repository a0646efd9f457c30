/*
 * Shows applet::LinkPage's read-only status in labels and bars, and wires the radio and restart
 * buttons to the page. draw() only copies values out of the page, so each refresh is a plain
 * redraw.
 */
#include "client/applet_view/link_page_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace applet_view {

// For example, 11 gives "11 Mbit/s" and 5 gives "5.5 Mbit/s". A rate of 0 or below gives an empty
// string.
QString rate_text(int rate) {
  if (rate <= 0) return {};
  return (rate == 5 ? QStringLiteral("5.5") : QString::number(rate)) + QStringLiteral(" Mbit/s");
}

LinkPageView::LinkPageView(applet::LinkPage& page, const client::Resources& resources, QWidget* parent)
    : PageView(page, resources, parent), page_(page) {
  const auto& c = controls();
  link_state_ = c.get<QLabel>("link_state");
  quality_ = c.get<QLabel>("quality");
  signal_ = c.get<QLabel>("signal");
  quality_bar_ = c.get<QProgressBar>("quality_bar");
  signal_bar_ = c.get<QProgressBar>("signal_bar");
  rate_ = c.get<QLabel>("rate");
  channel_ = c.get<QLabel>("channel");
  sent_ = c.get<QLabel>("sent");
  received_ = c.get<QLabel>("received");
  radio_ = c.get<QPushButton>("radio");
  restart_ = c.get<QPushButton>("restart");
  // Both bars use the page's 0..kBarMax scale, so the page's bar values are drawn as given.
  for (QProgressBar* bar : {quality_bar_, signal_bar_}) {
    if (bar) bar->setRange(0, applet::LinkPage::kBarMax);
  }
  // Texts the driver reports are shown as they are, never as markup.
  for (QLabel* label : {link_state_, quality_, signal_}) {
    if (label) label->setTextFormat(Qt::PlainText);
  }
  on_click("radio", [this] { page_.toggle_radio(); });
  on_click("restart", [this] { page_.restart(); });
  show_model();
}

void LinkPageView::draw() {
  // A label is set only when its text changes, so an unchanged refresh leaves it untouched.
  auto put = [](QLabel* label, const QString& text) {
    if (label && label->text() != text) label->setText(text);
  };
  put(link_state_, platform::qt_text(page_.link_text()));
  put(quality_, platform::qt_text(page_.quality_text()));
  put(signal_, platform::qt_text(page_.signal_text()));
  if (quality_bar_) quality_bar_->setValue(page_.quality_bar());
  if (signal_bar_) signal_bar_->setValue(page_.signal_bar());
  put(rate_, rate_text(page_.rate()));
  // A channel of 0 or less shows an empty label rather than "0".
  put(channel_, page_.channel() > 0 ? QString::number(page_.channel()) : QString());
  put(sent_, QString::number(page_.sent_activity()));
  put(received_, QString::number(page_.received_activity()));
  if (radio_) radio_->setText(platform::qt_text(page_.radio_button_text()));
  // A refused restart beeps; the button itself stays usable, as the user
  // may try again once the adapter has settled.
  if (restart_) restart_->setEnabled(page_.restart_enabled());
}

}  // namespace applet_view
