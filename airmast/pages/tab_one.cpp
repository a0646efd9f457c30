/*
 * Maps a received AP config record onto the general page's fields and back again. load() checks
 * the fields in a fixed order and stops with an error at the first bad one, so fields taken before
 * it keep their new values. On success it takes an undo snapshot and enables the buttons. The
 * setters check ranges and lengths and return false on a rejected value. fill() writes the fields
 * into an outgoing record and re-checks the WEP key lengths through load_wep_keys; a successful
 * fill becomes the new undo point.
 */
#include "airmast/pages/tab_one.h"

#include <cctype>

namespace airmast {

// Only the first "%d" is replaced, and a pattern without one comes back unchanged: ("len(%d)", 40)
// gives "len(40)".
std::string format_message(std::string_view pattern, long long value) {
  std::string text(pattern);
  const auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

namespace {

constexpr std::string_view kSetAllData = "SetAllData";

// Received numbers are shown as the signed numbers they were declared as.
long long shown(std::uint32_t v) { return static_cast<std::int32_t>(v); }
// A stored 0xFFFF is shown as -1, the same way the 32-bit form shows 0xFFFFFFFF.
long long shown(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// The cast to unsigned char keeps negative char values out of isxdigit, where they are undefined.
bool hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Key bytes start as "00", and every shown key box starts as the "**" mask.
TabOne::TabOne(PageContext context) : context_(std::move(context)) {
  key_bytes_.fill("00");
  key_boxes_.fill("**");
}

bool TabOne::load(const ApConfigRecord& r) {
  enabled_ = true;
  // AP types arrive 1-based: 1..3 become indexes 0..2. The subtraction is done in long long, so a
  // type of 0 becomes -1 and is rejected instead of wrapping.
  const long long type = static_cast<long long>(r.ap_type) - 1;
  if (type < 0 || type > 2) {
    context_.error(format_message("Received invalid AP Type(%d) from Access Point.", shown(r.ap_type)));
    return false;
  }
  type_index_ = static_cast<int>(type);
  // Index 2 is the only type whose channel cannot be chosen.
  channel_enabled_ = type != 2;
  // The link gauges belong to a slave bridge: only there do they show values.
  gauges_shown_ = type == 2;
  gauges_blank_ = type != 2;
  link_bar_.set_blank(gauges_blank_);
  signal_bar_.set_blank(gauges_blank_);

  ip_ = r.ip_address;
  mask_ = r.subnet_mask;
  gateway_ = r.gateway;
  ssid_option_ = r.ssid_option;

  // The record's length field is checked, not the size of its text.
  if (r.ssid.length > kReceivedSsidLimit) {
    context_.error(format_message("Received invalid SSID len(%d) from Access Point.", shown(r.ssid.length)));
    return false;
  }
  ssid_ = r.ssid.text;
  if (r.description.length > 39) {
    context_.error(
        format_message("Received invalid Description len(%d) from Access Point.", shown(r.description.length)));
    return false;
  }
  description_ = r.description.text;
  // Channels 1..13 map to indexes 0..12; 0 or 14 fail.
  const long long channel = static_cast<long long>(r.default_channel) - 1;
  if (channel < 0 || channel > 12) {
    context_.error(
        format_message("Received invalid Default Channel(%d) from Access Point.", shown(r.default_channel)));
    return false;
  }
  channel_index_ = static_cast<int>(channel);
  mac_text_ = mac_bytes_to_text(r.mac);

  // 0 turns WEP off and resets its fields, 1 selects the 64-bit form and 2 the 128-bit form.
  if (r.privacy_invoked > 2) {
    context_.error(
        format_message("Received invalid PrivacyInvoked(%d) from Access Point.", shown(r.privacy_invoked)));
    return false;
  }
  wep_index_ = r.privacy_invoked;
  if (r.privacy_invoked == 0) {
    generation_index_ = 0;
    passphrase_box_.clear();
    default_key_index_ = 0;
    key_boxes_.fill("**");
  } else {
    const bool wide = r.privacy_invoked == 2;
    visible_key_boxes_ = wide ? kKeyBoxes128 : kKeyBoxes;
    // PorM 1 means a passphrase (index 0) and 2 means keys typed by hand (index 1).
    const long long porm = static_cast<long long>(r.porm) - 1;
    if (porm < 0 || porm > 1) {
      context_.error(format_message("Received invalid PorM(%d) from Access Point.", shown(r.porm)));
      return false;
    }
    generation_index_ = static_cast<int>(porm);
    if (porm == 0) {
      // A passphrase must be 1..39 characters long; its box shows one '*' for each character.
      if (r.passphrase.length == 0 || r.passphrase.length > 39) {
        context_.error(
            format_message("Received invalid Passphrase len(%d) from Access Point.", shown(r.passphrase.length)));
        return false;
      }
      passphrase_ = r.passphrase.text;
      passphrase_box_.assign(passphrase_.size(), '*');
    } else {
      // On a bad length, load_wep_keys first shows its own box naming the key, and then this error
      // follows.
      if (!load_wep_keys(r, wide ? 128 : 64)) {
        context_.error(wide ? format_message("Received invalid 128 Wep Key length(%d) from Access Point.",
                                             shown(r.keys[0].length))
                            : std::string("Received invalid 64 Wep Key length from Access Point."));
        return false;
      }
      key_boxes_.fill("**");
    }
    // Only the 64-bit form carries a default key (1..4). The 128-bit form leaves
    // default_key_index_ as it was.
    if (!wide) {
      const long long key = static_cast<long long>(r.wep_default_key) - 1;
      if (key < 0 || key > 3) {
        context_.error(
            format_message("Received invalid Wep Default Key(%d) from Access Point.", shown(r.wep_default_key)));
        return false;
      }
      default_key_index_ = static_cast<int>(key);
    }
  }
  // The edit flags are cleared before the snapshot, so the boxes show the received keys and not
  // earlier typing.
  apply_wep_form();
  passphrase_edited_ = false;
  key_edited_.fill(false);
  take_snapshot();
  buttons_enabled_ = true;
  return true;
}

// A key's text is two-digit bytes joined by ':', so byte i starts at offset 3*i. A 38-character
// text holds 13 bytes, and a 14-character text holds 5 bytes.
bool TabOne::load_wep_keys(const ApConfigRecord& r, int key_size) {
  const auto take = [this](const LengthText& key, int first_byte, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const std::size_t at = static_cast<std::size_t>(3 * i);
      // An offset past the end of the text leaves that byte empty instead of throwing.
      key_bytes_[static_cast<std::size_t>(first_byte + i)] = at < key.text.size() ? key.text.substr(at, 2) : "";
    }
  };
  if (key_size == 128) {
    // Only the first key is used by the 128-bit form.
    if (r.keys[0].length != 38) {
      context_.boxes.show(format_message("Invalid 128 wep key length (38 : %d)", r.keys[0].length), kSetAllData,
                          platform::MessageIcon::kStop);
      return false;
    }
    take(r.keys[0], 0, kKeyBoxes128);
    return true;
  }
  static constexpr const char* kMessages[4] = {
      "Invalid 64 wep key length (14 : %d)", "64 wep key2 length error (14 : %d)",
      "64 wep key3 length error (14 : %d)", "64 wep key4 length error (14 : %d)"};
  // Each of the four 64-bit keys fills its own run of five bytes: key k fills 5k..5k+4, so the
  // second key fills bytes 5..9.
  for (int k = 0; k < 4; ++k) {
    const LengthText& key = r.keys[static_cast<std::size_t>(k)];
    if (key.length != 14) {
      context_.boxes.show(format_message(kMessages[k], key.length), kSetAllData, platform::MessageIcon::kStop);
      return false;
    }
    take(key, 5 * k, 5);
  }
  return true;
}

// Turning the page on only sets the flag, and the fields wait for load(). Turning it off empties
// every field and unsets every selection.
void TabOne::enable(bool on) {
  enabled_ = on;
  if (on) return;
  buttons_enabled_ = false;
  description_.clear();
  ssid_.clear();
  mac_text_.clear();
  passphrase_.clear();
  passphrase_box_.clear();
  type_index_.reset();
  channel_index_.reset();
  wep_index_.reset();
  generation_index_.reset();
  default_key_index_.reset();
  ip_ = mask_ = gateway_ = Ipv4Bytes{};
  ssid_option_ = 0;
  key_boxes_.fill("**");
  key_edited_.fill(false);
  passphrase_edited_ = false;
  wep_controls_enabled_ = keys_enabled_ = passphrase_enabled_ = channel_enabled_ = false;
  // The gauges stay visible but blank while the page is off.
  gauges_shown_ = true;
  gauges_blank_ = true;
  link_bar_.set_blank(true);
  signal_bar_.set_blank(true);
}

// After the new values are drawn, the blank flag chosen by load() is applied again.
void TabOne::show_gauges(const Gauge& link_quality, const Gauge& signal_level) {
  show_gauge(link_bar_, link_quality);
  show_gauge(signal_bar_, signal_level);
  // A new range clears the blank flag; only a slave bridge's bars show values.
  link_bar_.set_blank(gauges_blank_);
  signal_bar_.set_blank(gauges_blank_);
}

void TabOne::apply_wep_form() {
  const int wep = wep_index_.value_or(0);
  wep_controls_enabled_ = wep != 0;
  // With WEP off, the box count last chosen is kept.
  if (wep != 0) visible_key_boxes_ = wep == 2 ? kKeyBoxes128 : kKeyBoxes;
  apply_generation_rule();
}

// Index 1 means hand-typed keys. The passphrase and the keys each open only while WEP is on, and
// never both at once.
void TabOne::apply_generation_rule() {
  const bool manual = generation_index_.value_or(0) == 1;
  passphrase_enabled_ = wep_controls_enabled_ && !manual;
  keys_enabled_ = wep_controls_enabled_ && manual;
}

// When the keys are closed, every box shows the mask, whatever it holds.
std::string TabOne::key_box(int i) const {
  if (i < 0 || i >= kKeyBoxes) return {};
  return keys_enabled_ ? key_boxes_[static_cast<std::size_t>(i)] : "**";
}

bool TabOne::set_description(std::string_view text) {
  if (text.size() > kDescriptionLimit) return false;
  description_ = text;
  return true;
}

bool TabOne::set_type_index(int index) {
  if (index < 0 || index > 2) return false;
  type_index_ = index;
  channel_enabled_ = index != 2;
  return true;
}

bool TabOne::set_ssid(std::string_view text) {
  if (text.size() > kSsidLimit) return false;
  ssid_ = text;
  return true;
}

bool TabOne::set_channel_index(int index) {
  if (index < 0 || index > 12) return false;
  channel_index_ = index;
  return true;
}

// Missing generation and default-key selections become 0, so the WEP form always has a choice to
// show.
bool TabOne::set_wep_index(int index) {
  if (index < 0 || index > 2) return false;
  wep_index_ = index;
  if (!generation_index_) generation_index_ = 0;
  if (!default_key_index_) default_key_index_ = 0;
  apply_wep_form();
  return true;
}

bool TabOne::set_generation_index(int index) {
  if (index < 0 || index > 1) return false;
  generation_index_ = index;
  apply_generation_rule();
  return true;
}

// Only the box changes here; passphrase_ takes the box's text on a successful fill().
bool TabOne::set_passphrase(std::string_view text) {
  if (text.size() > kPassphraseLimit) return false;
  passphrase_box_ = text;
  passphrase_edited_ = true;
  return true;
}

bool TabOne::set_default_key_index(int index) {
  if (index < 0 || index > 3) return false;
  default_key_index_ = index;
  return true;
}

// The box counts as edited even when its text is rejected. A bad two-character text is cleared,
// while a single character is taken without a hex check.
bool TabOne::set_key_box(int i, std::string_view text) {
  if (i < 0 || i >= kKeyBoxes || text.size() > 2) return false;
  const auto at = static_cast<std::size_t>(i);
  key_edited_[at] = true;
  key_boxes_[at] = text;
  if (text.size() == 2 && !(hex_digit(text[0]) && hex_digit(text[1]))) {
    context_.information("Invalid HexDigit");
    key_boxes_[at].clear();
    return false;
  }
  return true;
}

// An edited box gives its typed text and any other box gives the received byte. Each is padded on
// the left with spaces to two characters and joined by ':', so boxes "A" and "1B" give " A:1B".
std::string TabOne::key_text(int first_box, int boxes) const {
  std::string text;
  for (int i = first_box; i < first_box + boxes; ++i) {
    const auto at = static_cast<std::size_t>(i);
    std::string byte = key_edited_[at] ? key_boxes_[at] : key_bytes_[at];
    if (byte.size() < 2) byte.insert(0, 2 - byte.size(), ' ');
    text += byte + ":";
  }
  text.pop_back();
  return text;
}

bool TabOne::fill(ApConfigRecord& r, const Ipv4Bytes& manager_address) {
  r.manager_address = manager_address;
  r.description = LengthText::of(description_);
  r.ssid = LengthText::of(ssid_);
  // An unset selection is sent as index 0, so type and channel go out as 1.
  r.default_channel = static_cast<std::uint32_t>(channel_index_.value_or(0) + 1);
  r.ap_type = static_cast<std::uint32_t>(type_index_.value_or(0) + 1);
  r.ssid_option = ssid_option_;
  r.ip_address = ip_;
  r.subnet_mask = mask_;
  r.gateway = gateway_;
  MacBytes mac{};
  mac_text_to_bytes(mac_text_, mac);
  r.mac = mac;
  const int wep = wep_index_.value_or(0);
  r.privacy_invoked = static_cast<std::uint16_t>(wep);
  if (wep != 0) {
    r.wep_default_key = static_cast<std::uint16_t>(default_key_index_.value_or(0) + 1);
    const int generation = generation_index_.value_or(0);
    r.porm = static_cast<std::uint16_t>(generation + 1);
    if (generation == 0) {
      r.passphrase = LengthText::of(passphrase_edited_ ? passphrase_box_ : passphrase_);
    } else if (wep == 2) {
      r.keys[0] = LengthText::of(key_text(0, kKeyBoxes128));
      // Parsing the built text back also refreshes key_bytes_ with what is sent, so the boxes keep
      // it once the edit flags are cleared.
      if (!load_wep_keys(r, 128)) {
        context_.error("Invalid 128 Wep Key length");
        return false;
      }
    } else {
      for (int k = 0; k < 4; ++k) r.keys[static_cast<std::size_t>(k)] = LengthText::of(key_text(5 * k, 5));
      if (!load_wep_keys(r, 64)) {
        context_.error("Invalid 64 Wep Key length");
        return false;
      }
    }
  }
  // The typed passphrase becomes the stored one only after a successful fill in passphrase mode.
  if (passphrase_edited_ && generation_index_.value_or(0) == 0 && wep != 0) passphrase_ = passphrase_box_;
  take_snapshot();
  passphrase_edited_ = false;
  key_edited_.fill(false);
  return true;
}

// The description, the key bytes and the SSID option are not part of the snapshot, so undo leaves
// them as they are.
void TabOne::take_snapshot() {
  snapshot_ = UndoSnapshot{type_index_, ip_,        mask_,      gateway_,         ssid_,       channel_index_,
                           mac_text_,   wep_index_, generation_index_, passphrase_, default_key_index_};
}

// Undo drops typed passphrase and key edits, so the masks come back and the key text comes from
// key_bytes_ again.
void TabOne::undo() {
  type_index_ = snapshot_.type_index;
  ip_ = snapshot_.ip;
  mask_ = snapshot_.mask;
  gateway_ = snapshot_.gateway;
  ssid_ = snapshot_.ssid;
  channel_index_ = snapshot_.channel_index;
  mac_text_ = snapshot_.mac_text;
  wep_index_ = snapshot_.wep_index;
  generation_index_ = snapshot_.generation_index;
  passphrase_ = snapshot_.passphrase;
  passphrase_box_.assign(passphrase_.size(), '*');
  passphrase_edited_ = false;
  default_key_index_ = snapshot_.default_key_index;
  key_edited_.fill(false);
  key_boxes_.fill("**");
  channel_enabled_ = type_index_.value_or(0) != 2;
  apply_wep_form();
}

}  // namespace airmast
