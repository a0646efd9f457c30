#pragma once
// The main dialog's modeless children as the models see them: a view shows
// one centred over the main window or hides it. Tests and the command-line
// front-end answer a shown dialog themselves.

namespace airmast {

enum class ChildDialog { CommPort, Passwd, ChgPasswd, LocalConn, Alarm };

class ChildWindows {
 public:
  virtual ~ChildWindows() = default;
  virtual void show(ChildDialog which) = 0;
  virtual void hide(ChildDialog which) = 0;
};

}  // namespace airmast
