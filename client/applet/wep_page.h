#pragma once
// The WEP page: mode (off, 40-bit, 128-bit keys), four keys typed as text
// or hexadecimal digits or made from a pass phrase, and the key frames are
// sent with. Key and pass phrase fields are masked until typed into.
// Applying checks the keys, writes them (scrambled) to the parameters key,
// sends the WEP sequence to the driver and saves them into the current
// profile.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "client/applet/page_model.h"
#include "client/applet/wep_settings.h"

namespace applet {

inline constexpr const char* kStoredKeysRefusedText =
    "The stored WEP keys cannot be read: they were saved for another adapter or are damaged. "
    "Type the keys or the pass phrase again.";

class WepPage final : public PageModel {
 public:
  // Fields: the four keys are 0..3.
  static constexpr int kPassPhrase = 4;
  static constexpr int kFieldCount = 5;
  enum EntryChoice { kByPassPhrase = 0, kByKeys = 1 };
  enum KeyFormat { kText = 0, kHex = 1 };

  // Loads the parameters key at once.
  explicit WepPage(AppletContext& context);

  PageId id() const override { return PageId::kWep; }
  std::uint32_t template_id() const override;

  int mode() const { return mode_; }
  std::size_t key_length() const { return key_length_of_mode(mode_); }
  bool keys_enabled() const { return mode_ != 0; }
  int entry_choice() const { return entry_choice_; }  // -1 while WEP is off
  int key_format() const { return format_; }          // -1 while WEP is off
  int default_key() const { return default_key_; }
  // What the field shows: its text, or one "*" a character while masked.
  std::string field_text(int field) const;
  bool masked(int field) const { return masked_[static_cast<std::size_t>(field)]; }
  // The settings the page holds now (keys as hexadecimal text).
  WepSettings settings() const;

  void set_mode(int mode);
  void set_entry_choice(int choice);
  void set_key_format(int format);
  void set_default_key(int index);
  // The first key press or paste in a masked field: the mask goes, and the
  // field is emptied when it held more than one character.
  void begin_typing(int field);
  // The field's new text. A key in hexadecimal format takes only 0-9, A-F
  // and a-f: anything else is refused with a beep and the field stays.
  bool set_field_text(int field, std::string_view text);
  // A paste at the end of a field. The edit control filters typed
  // characters only, so a paste goes in whole; saving then refuses a key
  // that is not hexadecimal with the digit-count message.
  void paste(int field, std::string_view text);

  // Reading the controls as saving does: false when a key is refused (its
  // message shown, kValidationFailed names the field).
  bool validate();

  // Loads the WEP values of another key (a profile the configuration page
  // picked); values it lacks keep the page's. Stored keys that fail their
  // check load as none, with a message and kStoredKeysRefused.
  void load(const std::string& key);
  // WEP off, written and applied.
  bool reset_defaults();

  bool apply() override;
  void undo() override;
  bool finish() override { return apply(); }

 private:
  void load_settings(const WepSettings& s);
  void reset_keys();
  void edited();
  bool refuse(int field, const std::string& message);
  std::string profile_key();

  std::optional<core::KeyBlobKeying> keying_;
  int mode_ = 0;
  int entry_choice_ = -1;
  int format_ = -1;
  int default_key_ = 0;
  std::array<std::string, kFieldCount> texts_{};  // keys in the page's format, then the pass phrase
  std::array<bool, kFieldCount> masked_{};
  bool applying_ = false;
  WepSettings last_applied_;
};

}  // namespace applet
