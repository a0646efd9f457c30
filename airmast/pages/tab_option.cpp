/*
 * Moves the options page between a received record and its controls: load copies the power byte
 * and the option texts and takes the undo snapshot, the setters take an edit only within the list
 * and box limits, and fill writes the values back and retakes the snapshot. The received power
 * byte is kept apart from the selection so that a level no list entry names goes back unchanged.
 */
#include "airmast/pages/tab_option.h"

namespace airmast {

bool TabOption::load(const ApConfigRecord& r) {
  enabled_ = true;
  received_power_ = r.power_control;
  // A byte past the list selects nothing, as a list would.
  if (r.power_control < kPowerNames.size()) {
    values_.power = r.power_control;
  } else {
    values_.power.reset();
  }
  for (std::size_t i = 0; i < ap_layout::kOptionCount; ++i) values_.texts[i] = r.options[i].substr(0, kTextLimit);
  snapshot_ = values_;
  buttons_enabled_ = true;
  return true;
}

void TabOption::enable(bool on) {
  enabled_ = on;
  if (on) return;
  values_ = Values{};
  received_power_ = 0;
  buttons_enabled_ = false;
}

bool TabOption::set_power_index(int index) {
  if (index < 0 || index >= static_cast<int>(kPowerNames.size())) return false;
  values_.power = index;
  return true;
}

bool TabOption::set_text(std::size_t option, std::string_view text) {
  if (option >= ap_layout::kOptionCount || text.size() > kTextLimit) return false;
  if (is_list(option) && text != kFalseTrue[0] && text != kFalseTrue[1]) return false;
  values_.texts[option] = text;
  return true;
}

void TabOption::fill(ApConfigRecord& r) {
  for (std::size_t i = 0; i < ap_layout::kOptionCount; ++i) r.options[i] = values_.texts[i].substr(0, kTextLimit);
  // With no level selected (a byte past the list, or after enable(false)), the byte last received
  // is sent; after enable(false) that is 0.
  r.power_control = values_.power ? static_cast<std::uint8_t>(*values_.power) : received_power_;
  snapshot_ = values_;
}

}  // namespace airmast
