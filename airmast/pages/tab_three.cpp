/*
 * Backs the MAC filter page: free functions turn six-byte addresses into and out of
 * "AA:BB:CC:DD:EE:FF" text, the entry dialogs build one entry's text from two-character boxes, and
 * TabThree keeps four sorted string lists that load fills from a record, fill parses back into
 * one, and add, change, remove, move and import edit. Entries are held as text, so sorting and
 * duplicate checks compare the fixed-width upper-case form that mac_text and mac_range_text
 * produce. undo restores the copy taken by load or take_snapshot.
 */
#include "airmast/pages/tab_three.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>

namespace airmast {

namespace {

// Six pairs and five colons make 17 characters; a range is two addresses joined by "~", 17 + 1 +
// 17 = 35.
constexpr std::size_t kAddressTextLength = 17;
constexpr std::size_t kRangeTextLength = 35;
constexpr const char* kListCaption = "MAC Address List";

// Either case is accepted; any other character gives -1, which is how the callers below test for a
// hexadecimal digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_hex_pair(std::string_view pair) {
  return pair.size() == 2 && hex_value(pair[0]) >= 0 && hex_value(pair[1]) >= 0;
}

// The caller must already have checked the pair with is_hex_pair; for example, "3f" gives 3 * 16 +
// 15 = 63.
std::uint8_t pair_byte(std::string_view pair) {
  return static_cast<std::uint8_t>(hex_value(pair[0]) * 16 + hex_value(pair[1]));
}

// A strict reading of "hh:hh:hh:hh:hh:hh" (either case), for files.
std::optional<MacBytes> strict_mac(std::string_view text) {
  // Pair i starts at i * 3 and the colon before it sits at i * 3 - 1; for example, pair 2 starts
  // at 6 with its colon at 5.
  if (text.size() != kAddressTextLength) return std::nullopt;
  MacBytes mac{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0 && text[i * 3 - 1] != ':') return std::nullopt;
    const auto pair = text.substr(i * 3, 2);
    if (!is_hex_pair(pair)) return std::nullopt;
    mac[i] = pair_byte(pair);
  }
  return mac;
}

// Low and high compared as 48-bit numbers, the first byte most significant.
bool in_order(const MacBytes& low, const MacBytes& high) { return low <= high; }

// `pattern` must take the path as its %s and `code` as its %d; snprintf cuts the result to 1023
// characters.
std::string with_path(const char* pattern, const std::string& path, int code) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, path.c_str(), code);
  return text;
}

// kFilterGroups is indexed by the FilterGroup value, so group 1 reads the allowed-address row.
bool is_range(FilterGroup group) { return kFilterGroups[group].kind == FilterKind::Range; }

const char* full_message(FilterGroup group) {
  return is_range(group) ? "Cannot add MAC address range(max = 3)" : "Cannot add MAC address(max = 20)";
}
const char* exists_message(FilterGroup group) {
  return is_range(group) ? "Already MAC address range exist" : "Already MAC address exist";
}

}  // namespace

std::string mac_text(const MacBytes& mac) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

std::string mac_range_text(const MacBytes& low, const MacBytes& high) {
  return mac_text(low) + "~" + mac_text(high);
}

// This reading is lenient and used by fill: each run of hexadecimal digits becomes one byte,
// keeping only its low eight bits, so "1AB" gives 0xAB. Bytes it never reaches stay zero; for
// example, "0A:0B" gives 0A 0B 00 00 00 00.
MacBytes parse_mac_text(std::string_view text) {
  MacBytes mac{};
  std::size_t index = 0;
  std::size_t pos = 0;
  while (index < mac.size() && pos < text.size()) {
    unsigned value = 0;
    bool digits = false;
    while (pos < text.size() && hex_value(text[pos]) >= 0) {
      value = (value * 16 + static_cast<unsigned>(hex_value(text[pos]))) & 0xFF;
      digits = true;
      ++pos;
    }
    if (!digits) break;
    mac[index++] = static_cast<std::uint8_t>(value);
    // A byte must be followed by ":" to go on; for example, "AA-BB" yields only AA.
    if (pos >= text.size() || text[pos] != ':') break;
    ++pos;
  }
  return mac;
}

// --- entry dialogs ---------------------------------------------------------------

FilterEntryDialog::FilterEntryDialog(PageContext context, FilterKind kind)
    : context_(std::move(context)), kind_(kind), boxes_(static_cast<std::size_t>(box_count())) {}

void FilterEntryDialog::open(std::string_view preset) {
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // Pairs sit at 0, 3, 6, ... and the high address starts after the "~".
    const std::size_t at = i < 6 ? i * 3 : kAddressTextLength + 1 + (i - 6) * 3;
    // substr takes at most two characters, so a preset that ends in the middle of a pair leaves a
    // one-character box, which ok() refuses on length.
    boxes_[i] = at < preset.size() ? std::string(preset.substr(at, 2)) : std::string();
  }
}

// A single character is kept unchecked so the user can type the second one; the digit test runs
// only once the box holds two.
void FilterEntryDialog::type(int index, std::string_view text) {
  auto& box = boxes_.at(static_cast<std::size_t>(index));
  box = std::string(text.substr(0, 2));
  if (box.size() == 2 && !is_hex_pair(box)) {
    context_.information("Invalid HexDigit");
    box.clear();
  }
}

// Boxes are checked in order and the first bad one ends the call, with the length checked before
// the digits. An address dialog uses only the first six bytes. A range needs low <= high, so equal
// ends are accepted.
std::optional<std::string> FilterEntryDialog::ok() {
  std::vector<std::uint8_t> bytes;
  for (const auto& box : boxes_) {
    if (box.size() != 2) {
      context_.error("Invalid MAC Address length (length = 2)");
      return std::nullopt;
    }
    if (!is_hex_pair(box)) {
      context_.information("Invalid HexDigit");
      return std::nullopt;
    }
    bytes.push_back(pair_byte(box));
  }
  MacBytes low{}, high{};
  // boxes_ was sized to 6 or 12 in the constructor, so `bytes` holds at least six values here.
  std::copy_n(bytes.begin(), 6, low.begin());
  if (kind_ == FilterKind::Address) return mac_text(low);
  std::copy_n(bytes.begin() + 6, 6, high.begin());
  if (!in_order(low, high)) {
    context_.error("Invalid MAC address range(low MAC address is big)");
    return std::nullopt;
  }
  return mac_range_text(low, high);
}

// --- the page ----------------------------------------------------------------------

TabThree::TabThree(PageContext context) : context_(std::move(context)) {}

// The sources follow the FilterGroup order, so sources[g] feeds lists_[g]. A zero count disables
// its list; a count over the group's limit leaves the list empty and its flag untouched. insert
// keeps each list sorted, but load does not skip repeated entries the way add and import do.
void TabThree::load(const ApConfigRecord& record) {
  struct Source {
    std::uint32_t count;
    std::function<std::string(std::size_t)> entry;
  };
  const std::array<Source, kFilterGroupCount> sources{{
      {record.allowed.range_count,
       [&](std::size_t i) { return mac_range_text(record.allowed.range_low[i], record.allowed.range_high[i]); }},
      {record.allowed.address_count, [&](std::size_t i) { return mac_text(record.allowed.addresses[i]); }},
      {record.denied.range_count,
       [&](std::size_t i) { return mac_range_text(record.denied.range_low[i], record.denied.range_high[i]); }},
      {record.denied.address_count, [&](std::size_t i) { return mac_text(record.denied.addresses[i]); }},
  }};
  for (int g = 0; g < kFilterGroupCount; ++g) {
    auto& list = lists_[static_cast<std::size_t>(g)];
    const auto& source = sources[static_cast<std::size_t>(g)];
    list.entries.clear();
    list.selected = -1;
    if (source.count == 0) {
      list.enabled = false;
    } else if (source.count <= kFilterGroups[static_cast<std::size_t>(g)].limit) {
      list.enabled = true;
      for (std::size_t i = 0; i < source.count; ++i) insert(list, source.entry(i));
    }
  }
  take_snapshot();
}

// A disabled or over-limit list counts as 0, so its group is sent empty while its entries stay on
// the page. Each group is reset to MacFilterGroup{} first, so slots past the count hold default
// values.
void TabThree::fill(ApConfigRecord& record) const {
  const auto count = [&](FilterGroup g) -> std::uint32_t {
    const auto& list = lists_[g];
    if (!list.enabled || list.entries.size() > kFilterGroups[g].limit) return 0;
    return static_cast<std::uint32_t>(list.entries.size());
  };
  const auto fill_group = [&](MacFilterGroup& out, FilterGroup ranges, FilterGroup addresses) {
    out = MacFilterGroup{};
    out.range_count = count(ranges);
    for (std::size_t i = 0; i < out.range_count; ++i) {
      const std::string& text = lists_[ranges].entries[i];
      out.range_low[i] = parse_mac_text(std::string_view(text).substr(0, kAddressTextLength));
      // The high address is the last 17 characters, which begin after the "~" of a 35-character
      // range.
      out.range_high[i] = parse_mac_text(text.size() >= kAddressTextLength
                                             ? std::string_view(text).substr(text.size() - kAddressTextLength)
                                             : std::string_view(text));
    }
    out.address_count = count(addresses);
    for (std::size_t i = 0; i < out.address_count; ++i) out.addresses[i] = parse_mac_text(lists_[addresses].entries[i]);
  };
  fill_group(record.allowed, kAllowedRanges, kAllowedAddresses);
  fill_group(record.denied, kDeniedRanges, kDeniedAddresses);
}

// The whole state comes back, including enabled flags and selections.
void TabThree::undo() { lists_ = snapshot_; }
void TabThree::take_snapshot() { snapshot_ = lists_; }

// The snapshot is emptied too, so a later undo cannot bring back the old lists.
void TabThree::clear() {
  lists_ = {};
  snapshot_ = {};
}

void TabThree::select(FilterGroup group, int index) {
  auto& list = lists_[group];
  // Any index outside the list, negative or too large, becomes -1 (no selection).
  list.selected = index >= 0 && static_cast<std::size_t>(index) < list.entries.size() ? index : -1;
}

bool TabThree::holds(const List& list, std::string_view text) {
  return std::find(list.entries.begin(), list.entries.end(), text) != list.entries.end();
}

void TabThree::insert(List& list, std::string text) {
  // Every entry of one group has the same length with its colons in the same places, and the
  // digits sort before the letters, so text order is address order. The selection is cleared
  // because the indices shift.
  list.entries.insert(std::upper_bound(list.entries.begin(), list.entries.end(), text), std::move(text));
  list.selected = -1;
}

bool TabThree::refuse_full(FilterGroup group) const {
  // The list is full at 3 ranges or 20 addresses; the check happens before any dialog opens.
  if (lists_[group].entries.size() < kFilterGroups[group].limit) return false;
  context_.error(full_message(group));
  return true;
}

bool TabThree::add(FilterGroup group, const EntryPrompt& prompt) {
  if (refuse_full(group)) return false;
  // The dialog's text already has the canonical upper-case form, so an exact text match finds
  // duplicates.
  const auto text = prompt(kFilterGroups[group].kind, {});
  if (!text) return false;
  if (holds(lists_[group], *text)) {
    context_.error(exists_message(group));
    return false;
  }
  insert(lists_[group], *text);
  return true;
}

bool TabThree::change(FilterGroup group, const EntryPrompt& prompt) {
  auto& list = lists_[group];
  if (list.selected < 0) {
    context_.error(is_range(group) ? "Select MAC Address Range from List" : "Select MAC Address from List");
    return false;
  }
  // The old text is copied because the erase below would invalidate a reference into the vector.
  const std::string old = list.entries[static_cast<std::size_t>(list.selected)];
  const auto text = prompt(kFilterGroups[group].kind, old);
  if (!text) return false;
  if (holds(list, *text)) {
    context_.error(exists_message(group));
    return false;
  }
  // Erase and then insert, rather than overwriting in place, so that the list stays sorted.
  list.entries.erase(list.entries.begin() + list.selected);
  insert(list, *text);
  return true;
}

bool TabThree::remove(FilterGroup group) {
  auto& list = lists_[group];
  // With nothing selected this returns false without showing a message.
  if (list.selected < 0) return false;
  list.entries.erase(list.entries.begin() + list.selected);
  list.selected = -1;
  return true;
}

bool TabThree::move(FilterGroup from) {
  // (from + 2) % 4 pairs 0 with 2 and 1 with 3: allowed ranges with denied ranges, and allowed
  // addresses with denied addresses. The target's fullness is checked before the source's
  // selection.
  const FilterGroup to = static_cast<FilterGroup>((from + 2) % kFilterGroupCount);
  if (refuse_full(to)) return false;
  auto& source = lists_[from];
  if (source.selected < 0) {
    context_.error("Select MAC Address from List");
    return false;
  }
  std::string text = source.entries[static_cast<std::size_t>(source.selected)];
  if (holds(lists_[to], text)) {
    context_.error("Already MAC address exist");
    return false;
  }
  source.entries.erase(source.entries.begin() + source.selected);
  source.selected = -1;
  insert(lists_[to], std::move(text));
  return true;
}

bool TabThree::export_list(FilterGroup group, const std::string& path) const {
  const auto& list = lists_[group];
  if (list.entries.empty()) {
    context_.information(is_range(group) ? "No MAC Address range to export" : "No MAC Address to export");
    return false;
  }
  std::string data;
  // Each entry ends in CR LF and the file is opened in binary, so the bytes are exactly what
  // import_list reads back as fixed-length records.
  for (const auto& entry : list.entries) data += entry + "\r\n";
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(data.data(), 1, data.size(), file) == data.size();
  int cause = errno;
  // A close failure replaces the reported cause only when the write itself had succeeded, so the
  // first error's errno is the one shown.
  if (file != nullptr && std::fclose(file) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (written) return true;
  context_.boxes.show(with_path("MAC Address List file creation is failed.\n(%s) : %d", path, cause), kListCaption,
                      platform::MessageIcon::kStop);
  return false;
}

bool TabThree::import_list(FilterGroup group, const std::string& path) {
  const auto cannot_open = [&](int cause) {
    context_.boxes.show(with_path("MAC Address List file cannot open.\n(%s) : %d", path, cause), kListCaption,
                        platform::MessageIcon::kStop);
    return false;
  };
  errno = 0;
  // unique_ptr closes the file on every return, including the refusals in the loop.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return cannot_open(errno);
  const auto& info = kFilterGroups[group];
  // Records are text_length + 2 bytes: 19 for an address, 37 for a range.
  const std::size_t text_length = info.kind == FilterKind::Range ? kRangeTextLength : kAddressTextLength;
  const std::size_t record_length = text_length + 2;
  const auto refuse = [&](const char* pattern, std::size_t line) {
    context_.boxes.show(with_path(pattern, path, static_cast<int>(line)), kListCaption, platform::MessageIcon::kStop);
    return false;
  };

  // Record by record, and no further than the list can hold: the file may
  // be anything, of any size. Every entry is checked before the list
  // changes: a file with a bad line is refused whole, naming the line.
  List imported;
  // The result is built apart and takes the current enabled flag, so a refused file leaves the
  // list unchanged; its selection starts at -1.
  imported.enabled = lists_[group].enabled;
  std::string record(record_length, '\0');
  std::size_t line = 0;
  bool any_bytes = false;
  // Reading stops once the limit is reached, so anything after that is neither read nor checked.
  // Repeated lines are dropped and do not count toward the limit.
  while (imported.entries.size() < info.limit) {
    const std::size_t got = std::fread(record.data(), 1, record_length, file.get());
    // A read error is reported with the same "cannot open" message and errno.
    if (std::ferror(file.get())) return cannot_open(errno);
    any_bytes = any_bytes || got > 0;
    // A shorter last read ends the list; a last entry without its CR LF
    // still counts when its characters are whole.
    if (got < text_length) break;
    // Counts only records with whole text, so the messages name lines from 1.
    ++line;
    const std::string_view text = std::string_view(record).substr(0, text_length);
    std::optional<MacBytes> low = strict_mac(text.substr(0, kAddressTextLength));
    std::optional<MacBytes> high = low;
    if (info.kind == FilterKind::Range) {
      // Position 17 must hold "~", and the high address is the 17 characters after it.
      high = text[kAddressTextLength] == '~' ? strict_mac(text.substr(kAddressTextLength + 1)) : std::nullopt;
    }
    // A full record must end in CR LF. A read of exactly text_length bytes at the end of the file
    // is accepted, but a read one byte longer, such as a lone CR, is refused.
    const bool line_end_ok = got == text_length || std::string_view(record).substr(text_length, got - text_length) == "\r\n";
    if (!low || !high || !line_end_ok) return refuse("MAC Address List file has an invalid entry.\n(%s) : line %d", line);
    if (!in_order(*low, *high)) {
      return refuse("Invalid MAC address range(low MAC address is big)\n(%s) : line %d", line);
    }
    // The entry is rebuilt with mac_text, so lower-case digits in the file become upper case and
    // match the form holds compares.
    std::string entry = info.kind == FilterKind::Range ? mac_range_text(*low, *high) : mac_text(*low);
    if (!holds(imported, entry)) insert(imported, std::move(entry));
    // A short read that still held a whole entry is taken, and then the loop ends.
    if (got < record_length) break;
  }
  // An empty file empties the list; bytes that make no entry at all are not
  // a list file.
  if (any_bytes && line == 0) return refuse("MAC Address List file holds no complete entry.\n(%s)", 0);
  // The imported entries replace the whole list; none of the earlier entries are kept.
  lists_[group] = std::move(imported);
  return true;
}

}  // namespace airmast
