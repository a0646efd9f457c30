/*
 * Paints a GradientBar from the painting its model returns for the control's current width. If the
 * painting asks for a surface, or no model is set, the bar is filled with the button colour;
 * otherwise each band is filled and any text is drawn centred. In every case a one-pixel frame in
 * the palette's mid colour is drawn on top.
 */
#include "airmast/views/gradient_bar.h"

#include <QPainter>

#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {
QColor colour(Rgb c) { return QColor(c.red, c.green, c.blue); }
}  // namespace

GradientBar::GradientBar(const GradientProgressCtrl* model, QWidget* parent) : QWidget(parent), model_(model) {
  // The paint covers the whole control, so there is nothing to erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientBar::set_model(const GradientProgressCtrl* model) {
  model_ = model;
  update();
}

void GradientBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With no model a default painting with `surface` set is used, so the else branch, which calls
  // `model_->text_colour()`, only runs when a model exists.
  const auto painting = model_ ? model_->paint(width()) : GradientProgressCtrl::Painting{true, {}, {}};
  if (painting.surface) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
  } else {
    for (const auto& band : painting.bands) {
      painter.fillRect(QRect(band.left, 0, band.right - band.left, height()), colour(band.colour));
    }
    if (!painting.text.empty()) {
      painter.setPen(colour(model_->text_colour()));
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, platform::qt_text(painting.text));
    }
  }
  painter.setPen(palette().color(QPalette::Mid));
  // Shrinking the rectangle by one pixel on the right and bottom keeps the outline inside the
  // widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace airmast::views
