/*
 * Models a four-field IPv4 entry. type and press change the focused field's text, caret and
 * selection, and tell the view what became of the key. move_to is the only jump of focus with a
 * chosen selection, and it clears moved_on_. get_address reads the four fields in order and stops
 * at the first empty or out-of-range one, optionally showing a box and selecting that field;
 * range_check does the same for one field while digits are typed.
 */
#include "airmast/pages/ip_addr_ctl.h"

#include <cctype>

namespace airmast {

namespace {

constexpr std::string_view kCaption = "Error";

std::string out_of_range(int value) {
  return std::to_string(value) + " is not a valid entry.  Please specify a value between 0 and 255 for this field.";
}

}  // namespace

void CIPAddrCtl::set_address(const Ipv4Bytes& bytes) {
  for (std::size_t i = 0; i < 4; ++i) fields_[i] = std::to_string(bytes[i]);
}

void CIPAddrCtl::focus() { move_to(0, true); }

void CIPAddrCtl::click(int i) {
  if (i >= 0 && i < 4) move_to(i, false);
}

void CIPAddrCtl::move_to(int field, bool select) {
  moved_on_ = false;
  focus_ = field;
  selected_ = select;
  // A selected field puts the caret at 0, since the next digit replaces the whole text; otherwise
  // the caret goes to the end of the text.
  caret_ = select ? 0 : fields_[static_cast<std::size_t>(field)].size();
}

bool CIPAddrCtl::range_check(int field) {
  const std::string& text = fields_[static_cast<std::size_t>(field)];
  // An empty field passes here; only get_address treats it as missing.
  if (text.empty() || std::stoi(text) <= 255) return true;
  boxes_.show(out_of_range(std::stoi(text)), kCaption, platform::MessageIcon::kWarning);
  move_to(field, true);
  return false;
}

CIPAddrCtl::Read CIPAddrCtl::get_address(bool report_errors) {
  Read read;
  for (int i = 0; i < 4; ++i) {
    const std::string& text = fields_[static_cast<std::size_t>(i)];
    // An empty field reads as -1, so it is refused by the same test but gets its own message.
    const int value = text.empty() ? -1 : std::stoi(text);
    if (value < 0 || value > 255) {
      // bad_field is 1-based: a bad third field gives 3.
      read.bad_field = i + 1;
      if (report_errors) {
        boxes_.show(value < 0 ? std::string("Missing value in IP address") : out_of_range(value), kCaption,
                    platform::MessageIcon::kWarning);
        move_to(i, true);
      }
      return read;
    }
    read.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
  }
  return read;
}

CIPAddrCtl::Effect CIPAddrCtl::type(char c) {
  std::string& text = fields_[static_cast<std::size_t>(focus_)];
  if (c == '.' || c == ' ') {
    // A dot right after three digits already moved the focus on is swallowed, so typing 192.168
    // fills the second field rather than skipping it.
    if (moved_on_) {
      moved_on_ = false;
    } else if (focus_ < 3) {
      move_to(focus_ + 1, true);
    }
    return Effect::Taken;
  }
  moved_on_ = false;
  if (!std::isdigit(static_cast<unsigned char>(c))) return Effect::Beep;
  // Typing into a selected field replaces its text.
  if (selected_) {
    text.clear();
    caret_ = 0;
    selected_ = false;
  }
  if (text.size() >= kFieldDigits) return Effect::Beep;
  text.insert(caret_, 1, c);
  ++caret_;
  // The third digit checks the field and moves on only when it is 255 or less; 300 shows the box
  // and selects the field again. The fourth field never moves on.
  if (caret_ == kFieldDigits && range_check(focus_) && focus_ < 3) {
    move_to(focus_ + 1, true);
    moved_on_ = true;
  }
  return Effect::Taken;
}

CIPAddrCtl::Effect CIPAddrCtl::press(Key key) {
  moved_on_ = false;
  std::string& text = fields_[static_cast<std::size_t>(focus_)];
  switch (key) {
    case Key::Tab: return Effect::FocusNextControl;
    case Key::ShiftTab: return Effect::FocusPreviousControl;
    case Key::Enter: return Effect::DefaultButton;
    case Key::Escape: return nested_ ? Effect::CancelOuterDialog : Effect::Taken;
    case Key::Left:
    case Key::Backspace:
      // Backspace on a selected field clears it; Left only drops the selection.
      if (selected_ && key == Key::Backspace) {
        text.clear();
        caret_ = 0;
        selected_ = false;
        return Effect::Taken;
      }
      selected_ = false;
      if (caret_ > 0) {
        --caret_;
        if (key == Key::Backspace) text.erase(caret_, 1);
      } else if (focus_ > 0) {
        move_to(focus_ - 1, false);
        std::string& previous = fields_[static_cast<std::size_t>(focus_)];
        if (key == Key::Backspace && !previous.empty()) {
          previous.pop_back();
          caret_ = previous.size();
        }
      }
      return Effect::Taken;
    case Key::Right:
      selected_ = false;
      if (caret_ < text.size()) {
        ++caret_;
      } else if (focus_ < 3) {
        // Right at the end of a field goes to the start of the next one without selecting it,
        // unlike a dot.
        focus_ += 1;
        caret_ = 0;
      }
      return Effect::Taken;
  }
  return Effect::Taken;
}

}  // namespace airmast
