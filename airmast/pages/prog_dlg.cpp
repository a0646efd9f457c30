/*
 * Tracks the progress dialog's state: show creates it on first use, checking then whether the clip
 * exists, and sets its caption, texts and visibility; hide clears all of it, so the clip is looked
 * up again next time.
 */
#include "airmast/pages/prog_dlg.h"

namespace airmast {

ProgDlg::ProgDlg(std::function<bool(const std::string&)> clip_exists) : clip_exists_(std::move(clip_exists)) {}

void ProgDlg::create() {
  created_ = true;
  clip_found_ = clip_exists_ && clip_exists_(kClip);
}

void ProgDlg::show(std::string_view title, std::string_view message) {
  if (!created_) create();
  visible_ = true;
  caption_ = title;
  lower_ = title;
  upper_ = message;
}

void ProgDlg::hide() {
  visible_ = false;
  created_ = false;
  caption_.clear();
  upper_.clear();
  lower_.clear();
}

}  // namespace airmast
