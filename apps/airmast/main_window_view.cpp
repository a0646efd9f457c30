/*
 * Qt side of the skinned main window. The model paints the skin through draw into an off-screen
 * canvas, and paintEvent copies the part Qt asks for from that canvas to the screen. invalidate
 * marks the skin stale and schedules a repaint; the next paintEvent has the model repaint the
 * whole skin first, with painting_ set so that draw schedules no updates meanwhile. Mouse presses
 * and moves go to the model's skin for hit-testing. A close from the window manager goes to the
 * model, which decides whether the window really goes.
 */
#include "apps/airmast/main_window_view.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "airmast/session/airmast_dlg.h"
#include "apps/airmast/skin_art.h"
#include "platform/ui/qt_text.h"

namespace airmast::window {

namespace {

// A picture fills its rectangle short of the right and bottom edges, which
// the next rectangle starts on (a Connect button 100 x 30 at 0, 90 to 100, 120).
int width_of(const Rect& r) { return r.right - r.left; }
int height_of(const Rect& r) { return r.bottom - r.top; }

}  // namespace

MainWindowView::MainWindowView(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      canvas_(kWindowRect.right, kWindowRect.bottom, QImage::Format_ARGB32_Premultiplied) {
  setFixedSize(kWindowRect.right, kWindowRect.bottom);
  setMouseTracking(true);
  // The canvas covers every pixel, so Qt need not clear the background before paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_.fill(Qt::black);
}

// Pictures are cached by kind, index, width and height. The first request for a key draws it with
// skin_art, and later ones return the stored image. The returned reference stays valid because
// std::map never moves its elements.
const QImage& MainWindowView::art(SkinImage image, int which, int width, int height) {
  const auto key = std::make_tuple(static_cast<int>(image), which, width, height);
  auto it = art_.find(key);
  if (it == art_.end()) it = art_.emplace(key, skin_art(image, which, width, height)).first;
  return it->second;
}

void MainWindowView::draw(SkinImage image, int which, const Rect& where) {
  const int w = width_of(where);
  const int h = height_of(where);
  QPainter p(&canvas_);
  p.drawImage(where.left, where.top, art(image, which, w, h));
  // Inside repaint_skin the running paint event already covers the area, so only a draw made
  // outside paintEvent schedules an update of its own rectangle.
  if (!painting_) update(where.left, where.top, w, h);
}

void MainWindowView::invalidate(const Rect& where) {
  skin_stale_ = true;
  // One pixel wider and taller than the picture: a rectangle 0,90 to 100,120 is updated as 101 x
  // 31, which takes in its right and bottom edges.
  update(where.left, where.top, width_of(where) + 1, height_of(where) + 1);
}

void MainWindowView::repaint_skin() {
  // Nothing is painted until something has invalidated the skin, nor before a model is attached.
  if (!skin_stale_ || !dlg_) return;
  skin_stale_ = false;
  painting_ = true;
  dlg_->skin().paint();
  painting_ = false;
}

void MainWindowView::paintEvent(QPaintEvent* event) {
  repaint_skin();
  QPainter p(this);
  p.drawImage(event->rect(), canvas_, event->rect());
}

void MainWindowView::mousePressEvent(QMouseEvent* event) {
  if (!dlg_ || event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  dlg_->skin().mouse_down(at.x(), at.y());
}

void MainWindowView::mouseMoveEvent(QMouseEvent* event) {
  if (!dlg_) return;
  const QPoint at = event->position().toPoint();
  dlg_->skin().mouse_move(at.x(), at.y());
}

void MainWindowView::keyPressEvent(QKeyEvent* event) {
  // Only Return, Enter and Escape map to the codes 0x0D and 0x1B; every other key becomes 0 and
  // passes on.
  const int key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? 0x0D
                  : event->key() == Qt::Key_Escape                                ? 0x1B
                                                                                  : 0;
  // The skin input claims some of these keys, and those are dropped here so QWidget's default
  // handling never sees them.
  if (key && SkinInput::swallows_key(key)) return;
  QWidget::keyPressEvent(event);
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  // The window manager's close goes the way the skin's close button goes.
  if (!destroyed_ && dlg_) {
    dlg_->close_requested();
    // close_requested may end the session and call destroy, which sets destroyed_; if it did not,
    // the close is refused and the window stays.
    if (!destroyed_) {
      event->ignore();
      return;
    }
  }
  // destroy's own close() comes back here with destroyed_ set, and it is accepted.
  event->accept();
}

void MainWindowView::set_title(std::string_view title) { setWindowTitle(platform::qt_text(title)); }

void MainWindowView::minimise() { showMinimized(); }

void MainWindowView::begin_move() {
  // Hands the drag to the window system, which can move a window that has no frame; without a
  // native window handle nothing happens.
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void MainWindowView::show_about() {
  if (about_) about_();
}

void MainWindowView::destroy() {
  destroyed_ = true;
  close();
}

}  // namespace airmast::window
