/*
 * Holds the WEP page's state: mode, entry choice, key format, default key, and five text fields
 * (four keys, then the pass phrase), each with a mask flag. The constructor asks the adapter once
 * for its blob keying and loads the parameters key through WepStore. Every setter keeps the fields
 * consistent with the mode and marks the page changed. validate trims and checks the keys. apply
 * then writes them to the parameters key, sends them to the driver when the page changed, and
 * stores them in the current profile. last_applied_ is the snapshot that undo returns to.
 */
#include "client/applet/wep_page.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "client/applet/profile_store.h"
#include "drivers/core/wep/wep_keys.h"

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
// Time the event loop runs after a found adapter has been given new settings.
constexpr auto kSettleTime = std::chrono::milliseconds(3000);
constexpr std::uint32_t IDS_KEY_LENGTH = 16435;
constexpr std::uint32_t IDS_KEY_LENGTH_NEEDED = 16436;
constexpr std::uint32_t IDS_KEY_DIGITS = 16437;
constexpr std::uint32_t IDS_KEY_DIGITS_NEEDED = 16438;
constexpr std::uint32_t IDS_KEY_TEXT = 16439;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

WepPage::WepPage(AppletContext& context) : PageModel(context) {
  // Empty when the adapter cannot be asked; WepStore then uses the anonymous keying.
  keying_ = query_blob_keying(context_.device, context_.identity.wanted_description);
  load(context_.identity.parameters_key);
  // load ends by marking the page changed, so a freshly built page is reset to unchanged here.
  set_changed(false);
}

std::uint32_t WepPage::template_id() const { return context_.orientation == Orientation::kPortrait ? 269 : 265; }

std::string WepPage::field_text(int field) const {
  const auto& text = texts_[static_cast<std::size_t>(field)];
  // A masked field shows one '*' per character, so its length shows but its content does not.
  return masked_[static_cast<std::size_t>(field)] ? std::string(text.size(), '*') : text;
}

WepSettings WepPage::settings() const {
  WepSettings s;
  s.mode = mode_;
  s.default_key = default_key_;
  // The phrase travels only with the pass-phrase choice; otherwise it stays empty and is stored
  // empty.
  if (entry_choice_ == kByPassPhrase) s.pass_phrase = texts_[kPassPhrase];
  for (std::size_t i = 0; i < 4; ++i)
    s.keys[i] = format_ == kText ? hex_text(bytes_of(texts_[i])) : upper(texts_[i]);
  return s;
}

void WepPage::load_settings(const WepSettings& s) {
  mode_ = s.mode;
  default_key_ = s.default_key;
  // Stored keys are always hexadecimal, so format becomes hex whenever WEP is on; an empty stored
  // phrase means the keys were typed.
  entry_choice_ = mode_ == 0 ? -1 : s.pass_phrase.empty() ? kByKeys : kByPassPhrase;
  format_ = mode_ == 0 ? -1 : kHex;
  for (std::size_t i = 0; i < 4; ++i) texts_[i] = s.keys[i];
  texts_[kPassPhrase] = s.pass_phrase;
  // Every field is masked again after loading, including keys the pass phrase produced.
  masked_.fill(true);
  // Loading is the page's first data exchange: a stored key of the wrong
  // length is emptied now. Left for the first Apply, the rule would also
  // empty a key the user has just typed one digit short, without a word.
  const std::size_t width = 2 * key_length();
  // Example: mode 1 gives a width of 10, so a stored 26-digit key is emptied.
  for (std::size_t i = 0; i < 4; ++i)
    if (texts_[i].size() != width) texts_[i].clear();
}

void WepPage::load(const std::string& key) {
  // A value the key lacks keeps what the page shows: a profile saved
  // before WEP was set keeps the page's keys rather than leaving WEP on
  // with none.
  WepSettings s = settings();
  // s starts as the page's current settings, so values missing from the key keep what the page
  // shows.
  const bool keys_read = WepStore(context_.registry).load(key, s, keying_ ? &*keying_ : nullptr);
  load_settings(s);
  // The warning and kStoredKeysRefused come before kProfileLoaded, and the keys are already empty
  // by then.
  if (!keys_read) {
    context_.messages.show(kStoredKeysRefusedText, kSettingsCaption, platform::MessageIcon::kWarning);
    PageEvent refused;
    refused.kind = PageEvent::Kind::kStoredKeysRefused;
    refused.text = key;
    emit(std::move(refused));
  }
  // The snapshot is taken after the width trimming, so undo returns to what the page shows now.
  last_applied_ = settings();
  PageEvent e;
  e.kind = PageEvent::Kind::kProfileLoaded;
  e.text = key;
  emit(std::move(e));
  // A loaded profile leaves the page changed, so the next apply sends it to the driver.
  edited();
}

void WepPage::edited() { set_changed(true); }

void WepPage::reset_keys() {
  default_key_ = 0;
  for (auto& t : texts_) t.clear();
}

void WepPage::set_mode(int mode) {
  // Out-of-range or unchanged modes return before the page is marked changed.
  if (mode < 0 || mode > 2 || mode == mode_) return;
  // Measured before mode_ changes, since key_length reads mode_. Switching from 40-bit to 128-bit
  // keys (5 to 13 bytes), or from off to either, empties the keys.
  const bool length_changes = key_length_of_mode(mode) != key_length();
  mode_ = mode;
  if (mode_ == 0) {
    entry_choice_ = format_ = -1;
  } else if (entry_choice_ == -1) {
    entry_choice_ = kByKeys;
    format_ = kHex;
  }
  if (length_changes) reset_keys();
  edited();
}

void WepPage::set_entry_choice(int choice) {
  if (mode_ == 0 || (choice != kByPassPhrase && choice != kByKeys)) return;
  entry_choice_ = choice;
  // Keys made from a pass phrase are hexadecimal, so the format follows.
  if (choice == kByPassPhrase) format_ = kHex;
  edited();
}

void WepPage::set_key_format(int format) {
  if (mode_ == 0 || (format != kText && format != kHex) || format == format_) return;
  // The keys follow: text becomes its hexadecimal bytes; hexadecimal that
  // reads as printable text becomes that text, otherwise the key is emptied.
  for (std::size_t i = 0; i < 4; ++i) {
    auto& t = texts_[i];
    if (format == kHex) {
      // Example: "AB" becomes "4142".
      t = hex_text(bytes_of(t));
    } else {
      // The even-length, all-hex check comes before decoding. "4142" decodes to printable bytes
      // and becomes "AB"; "0041" holds a control byte and is emptied, as is odd-length text.
      const bool whole = t.size() % 2 == 0 && std::all_of(t.begin(), t.end(), is_hex);
      const auto bytes = core::decode_hex_key_text(t);
      const bool printable = std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b >= 0x20 && b < 0x7F; });
      t = whole && printable ? std::string(bytes.begin(), bytes.end()) : "";
    }
  }
  format_ = format;
  edited();
}

void WepPage::set_default_key(int index) {
  // The default key cannot be chosen while WEP is off.
  if (mode_ == 0 || index < 0 || index > 3) return;
  default_key_ = index;
  edited();
}

void WepPage::begin_typing(int field) {
  auto& masked = masked_[static_cast<std::size_t>(field)];
  // Only the first edit after masking does anything here; a field holding one character keeps it.
  if (!masked) return;
  masked = false;
  auto& text = texts_[static_cast<std::size_t>(field)];
  if (text.size() > 1) text.clear();
  edited();
}

bool WepPage::set_field_text(int field, std::string_view text) {
  // Out-of-range fields and edits while WEP is off change nothing and return false.
  if (field < 0 || field >= kFieldCount || mode_ == 0) return false;
  begin_typing(field);
  if (field == kPassPhrase) {
    // Example: a 200-character phrase keeps its first 127.
    if (text.size() > kMaxPassPhrase) text = text.substr(0, kMaxPassPhrase);
    texts_[kPassPhrase] = std::string(text);
    entry_choice_ = kByPassPhrase;
    format_ = kHex;
    WepSettings s = settings();
    // The keys are made again on each change of the phrase and unmasked so the user sees them. An
    // empty phrase keeps only keys of the right length.
    generate_keys(s);
    for (std::size_t i = 0; i < 4; ++i) {
      texts_[i] = s.keys[i];
      masked_[i] = false;
    }
    default_key_ = s.default_key;
    edited();
    return true;
  }
  // Text format takes any character. Hex format refuses the whole edit with kRefused naming the
  // field, and the old text stays.
  if (format_ == kHex && !std::all_of(text.begin(), text.end(), is_hex)) {
    emit(PageEvent{PageEvent::Kind::kRefused, field, 0, 0, {}});
    return false;
  }
  texts_[static_cast<std::size_t>(field)] = std::string(text);
  edited();
  return true;
}

void WepPage::paste(int field, std::string_view text) {
  if (field < 0 || field >= kFieldCount || mode_ == 0) return;
  begin_typing(field);
  // The paste is appended to whatever begin_typing left. The pass phrase goes through
  // set_field_text for truncation and key making, while key fields take the paste whole.
  const std::string whole = texts_[static_cast<std::size_t>(field)] + std::string(text);
  if (field == kPassPhrase) {
    set_field_text(field, whole);
    return;
  }
  texts_[static_cast<std::size_t>(field)] = whole;
  edited();
}

bool WepPage::refuse(int field, const std::string& message) {
  context_.messages.show(message, kSettingsCaption, platform::MessageIcon::kStop);
  // Always false, so validate can return its result directly.
  emit(PageEvent{PageEvent::Kind::kValidationFailed, field, 0, 0, message});
  return false;
}

bool WepPage::validate() {
  const std::size_t n = key_length();
  bool reset = false;
  // Entry choice and format are brought in line with the mode; when they had to change, the keys
  // left over are emptied rather than checked.
  if (n != 0 && entry_choice_ == -1) {
    entry_choice_ = kByKeys;
    format_ = kHex;
    reset = true;
  } else if (n == 0 && (entry_choice_ != -1 || format_ != -1)) {
    entry_choice_ = format_ = -1;
    reset = true;
  }
  if (reset || n == 0) reset_keys();
  if (n == 0) return true;

  // Width in characters: 5 or 13 in text format, 10 or 26 digits in hex format.
  const std::size_t width = format_ == kText ? n : 2 * n;
  for (int i = 0; i < 4; ++i) {
    auto& key = texts_[static_cast<std::size_t>(i)];
    // Longer keys are cut silently. Short keys are emptied when they were reset or come from a
    // phrase; otherwise they are refused. Example: in mode 1, the hex key "12345678" gives a
    // message with 8, the key, and the needed 10. Checking stops at the first refused key, which
    // is unmasked.
    if (key.size() > width) key.resize(width);
    if (key.size() != width && (reset || entry_choice_ == kByPassPhrase)) key.clear();
    if (key.empty()) continue;
    if (key.size() < width) {
      masked_[static_cast<std::size_t>(i)] = false;
      return refuse(i, format_text(context_.text(IDS_KEY_LENGTH), static_cast<long>(key.size())) +
                           context_.text(IDS_KEY_TEXT) + key +
                           format_text(context_.text(IDS_KEY_LENGTH_NEEDED), static_cast<long>(width)));
    }
    // Catches non-hex characters that came in through paste.
    if (format_ == kHex && !std::all_of(key.begin(), key.end(), is_hex)) {
      masked_[static_cast<std::size_t>(i)] = false;
      return refuse(i, context_.text(IDS_KEY_DIGITS) + context_.text(IDS_KEY_TEXT) + key +
                           context_.text(IDS_KEY_DIGITS_NEEDED));
    }
  }
  return true;
}

// The profile the parameters key names, else the current one ("0"), else none.
std::string WepPage::profile_key() {
  std::string name;
  // A missing or empty ProfileName falls back to the value "0" under kProfilesKey.
  if (!context_.registry.read_text(HKLM, context_.identity.parameters_key, "ProfileName", name) || name.empty())
    context_.registry.read_text(HKLM, kProfilesKey, "0", name);
  return name.empty() ? "" : ProfileStore::profile_key(name);
}

bool WepPage::apply() {
  // Guards against a second apply while the event loop runs during the settle time.
  if (applying_) return false;
  if (!validate()) return false;
  applying_ = true;
  const WepSettings s = settings();
  const core::KeyBlobKeying* keying = keying_ ? &*keying_ : nullptr;
  WepStore store(context_.registry);
  // The parameters key is written on every apply, but the driver is told only when something
  // changed.
  bool ok = store.write(context_.identity.parameters_key, s, keying);
  if (changed()) {
    DeviceExchange exchange(context_.device, context_.identity.wanted_description);
    const ApplyResult result = apply_wep_settings(exchange, s);
    if (result.adapter_found) context_.loop.run_for(kSettleTime);
    exchange.close();
    report_apply(result);
    // A failed_step of 0 means every reported step succeeded.
    ok = ok && result.failed_step == 0;
  } else {
    // An unchanged page still reports kApplied without talking to the driver.
    emit(PageEvent::Kind::kApplied);
  }
  // The write comes first in the expression, so it runs even when ok is already false.
  if (const std::string key = profile_key(); !key.empty()) ok = store.write(key, s, keying) && ok;
  last_applied_ = s;
  applying_ = false;
  set_changed(false);
  return ok;
}

void WepPage::undo() {
  // Restores the last applied keys, masked again, without writing anything.
  load_settings(last_applied_);
  set_changed(false);
}

bool WepPage::reset_defaults() {
  // set_mode returns early when WEP is already off, so edited forces the changed flag and apply
  // then sends the off settings to the driver.
  set_mode(0);
  edited();
  return apply();
}

}  // namespace applet
