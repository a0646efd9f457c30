#pragma once
// The progress dialog (ProgDlg) as a window: its caption, the two-line
// message above and the title line below, and the clip playing between them
// from its first frame to its last and again while the model says it plays.
//
// The view is the main dialog's ProgressDialog: each call goes to the model
// first, then the window follows it, shown centred over `over`.

#include <QTimer>

#include "airmast/pages/prog_dlg.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

// The clip the window plays: a page flying from a folder to a magnifying
// glass. Painted, so that it needs no video decoder.
class SearchClip final : public QWidget {
 public:
  static constexpr int kFrames = 12;
  explicit SearchClip(QWidget* parent = nullptr);
  int frame() const { return frame_; }
  // The next frame; after the last comes the first.
  void advance();
  void rewind();
  // An empty clip paints nothing (no clip file).
  void set_playing(bool on) { playing_ = on; update(); }
  QSize sizeHint() const override { return {272, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int frame_ = 0;
  bool playing_ = false;
};

class ProgDlgView final : public DialogView, public ProgressDialog {
 public:
  ProgDlgView(ProgDlg& model, QWidget* over = nullptr);
  void refresh() override;
  // ProgressDialog
  void create() override;
  void show(std::string_view title, std::string_view message) override;
  void hide() override;

  ProgDlg& model() { return model_; }
  SearchClip* clip() const { return clip_; }
  QLabel* message() const { return upper_; }
  QLabel* title_line() const { return lower_; }

 protected:
  // The user cannot close it; the flow does.
  void reject() override {}

 private:
  ProgDlg& model_;
  QWidget* over_;
  SearchClip* clip_;
  QLabel *upper_, *lower_;
  QTimer frames_;
};

}  // namespace airmast::views
