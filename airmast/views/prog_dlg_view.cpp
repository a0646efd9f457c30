/*
 * Shows ProgDlg as a modeless dialog with a small animation and two lines of text. refresh copies
 * the caption and texts from the model and starts or stops a 100 ms timer. While the model reports
 * animating, the timer steps SearchClip's frames. create, show and hide call the model first and
 * then refresh; show also resizes the dialog and centres it over its owner.
 */
#include "airmast/views/prog_dlg_view.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace airmast::views {

namespace {
constexpr int kFrameMs = 100;
}  // namespace

SearchClip::SearchClip(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void SearchClip::advance() {
  // Wraps back to frame 0 after frame kFrames-1.
  frame_ = (frame_ + 1) % kFrames;
  update();
}

void SearchClip::rewind() {
  frame_ = 0;
  update();
}

void SearchClip::paintEvent(QPaintEvent*) {
  // When not playing, nothing is painted.
  if (!playing_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The folder on the left.
  const QRectF folder(14, 18, 48, 34);
  p.setPen(QPen(QColor(120, 90, 20), 1));
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(QRectF(folder.left(), folder.top() - 6, 20, 8));
  p.drawRect(folder);
  // The magnifying glass on the right.
  const QPointF lens(226, 30);
  p.setBrush(QColor(210, 230, 250));
  p.setPen(QPen(QColor(40, 40, 60), 3));
  p.drawEllipse(lens, 15, 15);
  p.drawLine(lens + QPointF(11, 11), lens + QPointF(24, 24));
  // The page on its arc from the folder to the glass.
  const double t = static_cast<double>(frame_) / (kFrames - 1);
  const double x = 40 + t * (lens.x() - 40);
  // sin(pi*t) peaks at t = 0.5, lifting the page 22 pixels to y = 8 at the top of its arc.
  const double y = 30 - std::sin(t * 3.14159265) * 22;
  p.save();
  p.translate(x, y);
  // The page tilts from -20 to +20 degrees as it travels.
  p.rotate(-20 + 40 * t);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(-9, -12, 18, 24));
  for (int line = 0; line < 4; ++line) p.drawLine(QPointF(-6, -7 + line * 5), QPointF(6, -7 + line * 5));
  p.restore();
}

ProgDlgView::ProgDlgView(ProgDlg& model, QWidget* over) : DialogView(over), model_(model), over_(over) {
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  clip_ = new SearchClip(this);
  upper_ = new QLabel(this);
  upper_->setTextFormat(Qt::PlainText);
  upper_->setAlignment(Qt::AlignCenter);
  // Two lines, as the field was made for.
  upper_->setMinimumHeight(upper_->fontMetrics().lineSpacing() * 3 + 4);
  lower_ = new QLabel(this);
  lower_->setTextFormat(Qt::PlainText);
  lower_->setAlignment(Qt::AlignCenter);
  layout->addWidget(clip_, 0, Qt::AlignHCenter);
  layout->addWidget(upper_);
  layout->addWidget(lower_);
  setMinimumWidth(320);
  frames_.setInterval(kFrameMs);
  QObject::connect(&frames_, &QTimer::timeout, this, [this] { clip_->advance(); });
}

void ProgDlgView::refresh() {
  setWindowTitle(qtext(model_.caption()));
  upper_->setText(qtext(model_.upper_text()));
  lower_->setText(qtext(model_.lower_text()));
  clip_->set_playing(model_.animating());
  // The clip rewinds only when the timer starts, so a refresh during an animation does not restart
  // it.
  if (model_.animating() && !frames_.isActive()) {
    clip_->rewind();
    frames_.start();
  } else if (!model_.animating()) {
    frames_.stop();
  }
}

void ProgDlgView::create() {
  model_.create();
  refresh();
}

void ProgDlgView::show(std::string_view title, std::string_view message) {
  model_.show(title, message);
  refresh();
  // The dialog is resized to its new texts before centring, so the centring uses the final size.
  adjustSize();
  centre_over(*this, over_);
  QDialog::show();
}

void ProgDlgView::hide() {
  model_.hide();
  refresh();
  QDialog::hide();
}

}  // namespace airmast::views
