#pragma once
// The gradient progress bar as a control: paints what its model's painting
// says at the control's width. The bar's state stays with the page that owns
// the model; the control only looks at it.

#include <QWidget>

#include "airmast/pages/gradient_progress.h"

namespace airmast::views {

class GradientBar final : public QWidget {
 public:
  explicit GradientBar(const GradientProgressCtrl* model = nullptr, QWidget* parent = nullptr);
  void set_model(const GradientProgressCtrl* model);
  const GradientProgressCtrl* model() const { return model_; }

  QSize sizeHint() const override { return {200, fontMetrics().height() + 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const GradientProgressCtrl* model_;
};

}  // namespace airmast::views
