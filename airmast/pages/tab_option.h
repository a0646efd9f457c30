#pragma once
// The options page: transmit power and the thirteen radio settings, which
// travel as short texts the manager shows and sends back uninterpreted.

#include <array>
#include <optional>
#include <string>

#include "airmast/pages/page_context.h"
#include "airmast/wire/ap_config_record.h"

namespace airmast {

inline constexpr std::array<const char*, 7> kPowerNames = {"OFF", "10 mW", "20 mW", "40 mW",
                                                           "60 mW", "80 mW", "100 mW"};
inline constexpr std::array<const char*, 2> kFalseTrue = {"false", "true"};

class TabOption {
 public:
  static constexpr std::size_t kTextLimit = ap_layout::kOptionArea - 1;
  // CFP Pollable and CFP Poll REQ are lists of "false" and "true".
  static constexpr bool is_list(std::size_t option) { return option == 2 || option == 3; }

  struct Values {
    std::optional<int> power;
    std::array<std::string, ap_layout::kOptionCount> texts;
    friend bool operator==(const Values&, const Values&) = default;
  };

  bool load(const ApConfigRecord& record);
  void enable(bool on);
  bool set_power_index(int index);
  // A text box takes at most 7 characters; a list only its own texts.
  bool set_text(std::size_t option, std::string_view text);
  void fill(ApConfigRecord& record);
  void undo() { values_ = snapshot_; }

  const Values& values() const { return values_; }
  // The power byte last received. One no list entry names shows as no
  // selection ("unknown") and goes back as it came until a level is chosen.
  std::uint8_t received_power() const { return received_power_; }
  bool enabled() const { return enabled_; }
  bool buttons_enabled() const { return buttons_enabled_; }

 private:
  Values values_;
  Values snapshot_;
  std::uint8_t received_power_ = 0;
  bool enabled_ = false;
  bool buttons_enabled_ = false;
};

}  // namespace airmast
