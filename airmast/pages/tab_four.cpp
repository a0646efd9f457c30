/*
 * Builds the station list from station tables: raw bytes go through StationTable::parse, then each
 * used entry becomes a row unless its MAC is already listed.
 */
#include "airmast/pages/tab_four.h"

#include <algorithm>

namespace airmast {

bool TabFour::load(std::span<const std::uint8_t> bytes) {
  const auto table = StationTable::parse(bytes);
  if (!table) return false;
  load(*table);
  return true;
}

void TabFour::load(const StationTable& table) {
  // Part 1 starts a new list; any other part adds to it.
  if (table.part == 1) clear();
  for (std::size_t i = 0; i < table.used(); ++i) {
    StationRow row = station_row(table.entries[i]);
    // A station already listed keeps its row as it is.
    const bool listed =
        std::any_of(rows_.begin(), rows_.end(), [&](const StationRow& r) { return r.mac == row.mac; });
    if (!listed) rows_.push_back(std::move(row));
  }
}

void TabFour::clear() { rows_.clear(); }

}  // namespace airmast
