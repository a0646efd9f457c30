#pragma once
// Pictures of windows for the documentation and for looking at a view
// without a display (QT_QPA_PLATFORM=offscreen): the widget as it would be
// painted, under a plain title bar with its window title, since the offscreen
// platform draws no window frames.

#include <QImage>
#include <QString>

class QWidget;

namespace platform {

// `widget` laid out and painted, with a title bar above it when it has a window title.
QImage render_window(QWidget& widget);
// The same written to `path` as PNG; false when the file could not be written.
bool save_screenshot(QWidget& widget, const QString& path);

}  // namespace platform
