#pragma once
// The MAC filter page: four sorted lists (allowed ranges, allowed addresses,
// denied ranges, denied addresses), each with its limit and enabled flag,
// the two entry dialogs, and the ".mac" list files.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airmast/pages/page_context.h"
#include "airmast/wire/ap_config_record.h"

namespace airmast {

// "AA:BB:CC:DD:EE:FF", upper-case.
std::string mac_text(const MacBytes& mac);
// "low~high", 35 characters.
std::string mac_range_text(const MacBytes& low, const MacBytes& high);
// Up to six hexadecimal numbers separated by ":"; missing ones are zero.
MacBytes parse_mac_text(std::string_view text);

enum class FilterKind { Address, Range };

enum FilterGroup : int { kAllowedRanges = 0, kAllowedAddresses, kDeniedRanges, kDeniedAddresses, kFilterGroupCount };

struct FilterGroupInfo {
  FilterKind kind;
  std::size_t limit;
  const char* label;
  const char* file_name;
};
inline constexpr std::array<FilterGroupInfo, kFilterGroupCount> kFilterGroups{{
    {FilterKind::Range, 3, "Include MAC address range", "AllowedRange.mac"},
    {FilterKind::Address, 20, "Include MAC address", "AllowedAddr.mac"},
    {FilterKind::Range, 3, "Exclude MAC address range", "DeniedRange.mac"},
    {FilterKind::Address, 20, "Exclude MAC address", "DeniedAddr.mac"},
}};

// The entry dialogs: six (FilterAddr) or twelve (FilterRange) boxes of two
// hexadecimal characters each.
class FilterEntryDialog {
 public:
  FilterEntryDialog(PageContext context, FilterKind kind);
  // Opens the dialog, empty or split from an entry's text.
  void open(std::string_view preset = {});
  int box_count() const { return kind_ == FilterKind::Address ? 6 : 12; }
  const std::string& box(int index) const { return boxes_.at(static_cast<std::size_t>(index)); }
  // Typing into a box (at most 2 characters kept); two characters that are
  // not both hexadecimal digits: "Invalid HexDigit" and the box is emptied.
  void type(int index, std::string_view text);
  // "OK": the entry's text, or nothing (with the message shown) while the
  // dialog stays open.
  std::optional<std::string> ok();

 private:
  PageContext context_;
  FilterKind kind_;
  std::vector<std::string> boxes_;
};

class FilterAddr final : public FilterEntryDialog {
 public:
  explicit FilterAddr(PageContext context) : FilterEntryDialog(std::move(context), FilterKind::Address) {}
};
class FilterRange final : public FilterEntryDialog {
 public:
  explicit FilterRange(PageContext context) : FilterEntryDialog(std::move(context), FilterKind::Range) {}
};

class TabThree {
 public:
  // Runs an entry dialog of the group's kind filled with `preset` (empty
  // for Add): the text on "OK", nothing on "Cancel".
  using EntryPrompt = std::function<std::optional<std::string>(FilterKind kind, std::string_view preset)>;

  explicit TabThree(PageContext context);

  // A received record: every list emptied and filled from its group; a
  // count above the group's limit leaves that list empty and its flag as it
  // was. Takes the undo snapshot.
  void load(const ApConfigRecord& record);
  // The four list groups of a record to send.
  void fill(ApConfigRecord& record) const;
  void undo();
  void take_snapshot();
  void clear();

  const std::vector<std::string>& entries(FilterGroup group) const { return lists_[group].entries; }
  bool enabled(FilterGroup group) const { return lists_[group].enabled; }
  void set_enabled(FilterGroup group, bool enabled) { lists_[group].enabled = enabled; }
  // -1 for none.
  void select(FilterGroup group, int index);
  int selected(FilterGroup group) const { return lists_[group].selected; }

  bool add(FilterGroup group, const EntryPrompt& prompt);
  bool change(FilterGroup group, const EntryPrompt& prompt);
  bool remove(FilterGroup group);
  // "-->" from an allowed list, "<--" from a denied one: the selected entry
  // goes to the list of the same kind on the other side.
  bool move(FilterGroup from);

  // "Export" and "Import" once the file dialog gave `path`.
  bool export_list(FilterGroup group, const std::string& path) const;
  bool import_list(FilterGroup group, const std::string& path);

 private:
  struct List {
    std::vector<std::string> entries;  // sorted by text
    bool enabled = false;
    int selected = -1;
    friend bool operator==(const List&, const List&) = default;
  };
  static bool holds(const List& list, std::string_view text);
  static void insert(List& list, std::string text);
  bool refuse_full(FilterGroup group) const;

  PageContext context_;
  std::array<List, kFilterGroupCount> lists_;
  std::array<List, kFilterGroupCount> snapshot_;
};

}  // namespace airmast
