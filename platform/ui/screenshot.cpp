#include "platform/ui/screenshot.h"

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace platform {

QImage render_window(QWidget& widget) {
  widget.ensurePolished();
  if (QLayout* layout = widget.layout()) layout->activate();
  const QPixmap body = widget.grab();
  const QString title = widget.windowTitle();
  if (title.isEmpty()) return body.toImage();

  QFont font = widget.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int bar = metrics.height() + 10;
  QImage image(body.width(), body.height() + bar, QImage::Format_ARGB32);
  image.fill(widget.palette().color(QPalette::Window));
  QPainter painter(&image);
  painter.fillRect(0, 0, image.width(), bar, widget.palette().color(QPalette::Highlight));
  painter.setPen(widget.palette().color(QPalette::HighlightedText));
  painter.setFont(font);
  painter.drawText(QRect(8, 0, image.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(title, Qt::ElideRight, image.width() - 16));
  painter.drawPixmap(0, bar, body);
  return image;
}

bool save_screenshot(QWidget& widget, const QString& path) { return render_window(widget).save(path, "PNG"); }

}  // namespace platform
