#pragma once
// The progress dialog of the main window's flows, as a model.
#include <functional>
#include <string>
#include <string_view>

#include "airmast/session/main_ports.h"

namespace airmast {

// The small window with the animation that stands in front of a
// search or a connect. The clip plays from its first frame to its last
// and again, without end, while the window is shown; without the clip file
// the animation stays empty.
class ProgDlg final : public ProgressDialog {
 public:
  static constexpr const char* kClip = "findfile.avi";
  // Whether a file of that name can be opened (the current directory).
  explicit ProgDlg(std::function<bool(const std::string&)> clip_exists);

  void create() override;
  void show(std::string_view title, std::string_view message) override;
  void hide() override;

  bool created() const { return created_; }
  bool visible() const { return visible_; }
  const std::string& caption() const { return caption_; }
  const std::string& upper_text() const { return upper_; }
  const std::string& lower_text() const { return lower_; }
  // The clip playing (from its first frame, repeating), or empty.
  bool animating() const { return visible_ && clip_found_; }

 private:
  std::function<bool(const std::string&)> clip_exists_;
  bool created_ = false;
  bool visible_ = false;
  bool clip_found_ = false;
  std::string caption_, upper_, lower_;
};

}  // namespace airmast
