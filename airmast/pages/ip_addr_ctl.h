#pragma once
// The four-field IPv4 address entry as a model: what each key does to the
// fields, the caret and the focus, and what a read hands back. A view draws
// the fields and the dots and forwards keys.

#include <array>
#include <string>

#include "airmast/wire/address_text.h"
#include "platform/ui/message_box.h"

namespace airmast {

class CIPAddrCtl {
 public:
  static constexpr const char* kWindowClass = "IPAddr";
  static constexpr std::size_t kFieldDigits = 3;

  enum class Key { Left, Right, Backspace, Tab, ShiftTab, Enter, Escape };
  // What became of a key, for the view.
  enum class Effect {
    Taken,
    Beep,             // refused
    FocusNextControl,
    FocusPreviousControl,
    DefaultButton,
    CancelOuterDialog,
  };

  struct Read {
    Ipv4Bytes bytes{};
    int bad_field = 0;  // 1-based; 0 when all four are good
  };

  // `nested`: the control sits on a page that sits on the main window, so
  // Escape cancels the outer dialog.
  explicit CIPAddrCtl(platform::MessageBox& boxes, bool nested = false) : boxes_(boxes), nested_(nested) {}

  void set_address(const Ipv4Bytes& bytes);
  // With `report_errors`, an empty or too large field shows its box and
  // takes the focus with its text selected.
  Read get_address(bool report_errors);

  Effect type(char c);
  Effect press(Key key);
  // The focus given to the control goes to its first field.
  void focus();
  // A click into field `i` (0..3) puts the caret at the end of its text.
  void click(int i);

  const std::string& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  int focused_field() const { return focus_; }
  std::size_t caret() const { return caret_; }
  bool selected() const { return selected_; }

 private:
  void move_to(int field, bool select);
  bool range_check(int field);

  platform::MessageBox& boxes_;
  bool nested_;
  std::array<std::string, 4> fields_;
  int focus_ = 0;
  std::size_t caret_ = 0;
  bool selected_ = false;
  // The digits just moved the caret on by themselves: a dot typed now is
  // that same move, not another.
  bool moved_on_ = false;
};

}  // namespace airmast
