#pragma once
// The skinned main window: 720 x 540 without a frame, painted from the skin
// pictures wherever the main dialog's model says, its pages as a child at
// their place below the tabs. Mouse input goes to the model's hit-testing;
// the window decides nothing itself.

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>

#include "airmast/session/main_ports.h"
#include "airmast/session/skin.h"

namespace airmast {
class AirmastDlg;
}

namespace airmast::window {

class MainWindowView final : public QWidget, public SkinCanvas, public MainWindow {
 public:
  explicit MainWindowView(QWidget* parent = nullptr);

  // The model behind the window; set once both exist.
  void attach(AirmastDlg* dlg) { dlg_ = dlg; }
  // Shows the About box (the program's own, modal over the window).
  void set_about(std::function<void()> about) { about_ = std::move(about); }
  // The window as last painted, without any child on it.
  const QImage& skin() const { return canvas_; }

  // SkinCanvas
  void draw(SkinImage image, int which, const Rect& where) override;
  void invalidate(const Rect& where) override;

  // MainWindow
  void set_title(std::string_view title) override;
  void minimise() override;
  void begin_move() override;
  void show_about() override;
  void destroy() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  const QImage& art(SkinImage image, int which, int width, int height);
  // The model paints the whole skin when something invalidated it.
  void repaint_skin();

  AirmastDlg* dlg_ = nullptr;
  std::function<void()> about_;
  QImage canvas_;
  std::map<std::tuple<int, int, int, int>, QImage> art_;
  bool skin_stale_ = true;
  bool painting_ = false;
  bool destroyed_ = false;
};

}  // namespace airmast::window
