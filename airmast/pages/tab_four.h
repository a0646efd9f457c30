#pragma once
// The station status page: the stations associated with the device, filled
// from each station table; it edits nothing.

#include <vector>

#include "airmast/wire/station_table.h"

namespace airmast {

inline constexpr std::array<const char*, 5> kStationColumns = {"MAC Address", "IP Address", "LINK Quality",
                                                               "Signal Strength", "Connected time"};

class TabFour {
 public:
  // A table of the wrong length is no table: the list stays as it is.
  bool load(std::span<const std::uint8_t> table);
  void load(const StationTable& table);
  void clear();
  const std::vector<StationRow>& rows() const { return rows_; }
  // The number of the last row inserted, -1 while the list is empty.
  int last_row() const { return static_cast<int>(rows_.size()) - 1; }

 private:
  std::vector<StationRow> rows_;
};

}  // namespace airmast
