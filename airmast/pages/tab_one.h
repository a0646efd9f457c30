#pragma once
// The general page: identity, addressing, radio channel and WEP. It loads
// the first group of a received record with its checks, keeps what the user
// edits, and writes its group when the whole record is built for a set.
//
// The page holds its controls' contents as values; a view draws them and
// forwards edits to the setters, which apply the same rules as the controls.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "airmast/pages/gradient_progress.h"
#include "airmast/pages/page_context.h"
#include "airmast/wire/ap_config_record.h"

namespace airmast {

inline constexpr std::array<const char*, 3> kApTypeNames = {"Normal AP", "Master Bridge", "Slave Bridge"};
inline constexpr std::array<const char*, 3> kWepNames = {"Disabled", "64 Bits", "128 Bits"};
inline constexpr std::array<const char*, 2> kGenerationNames = {"PassPhrase", "Manual"};

class TabOne {
 public:
  static constexpr int kKeyBoxes = 20;
  static constexpr int kKeyBoxes128 = 13;
  static constexpr std::size_t kSsidLimit = 32;
  // A device may send up to 39; the page shows it and sends it back.
  static constexpr std::size_t kReceivedSsidLimit = 39;
  static constexpr std::size_t kPassphraseLimit = 32;
  // The box would take 40, but the record has room for 32 only.
  static constexpr std::size_t kDescriptionLimit = ap_layout::kDescriptionArea;

  explicit TabOne(PageContext context);

  // A received record: fills the page and runs its checks in order; the
  // first that fails shows its message and ends the load (what was taken
  // stays). On success the undo snapshot is taken and the buttons enabled.
  bool load(const ApConfigRecord& record);
  // The key texts of `record` into the key byte texts; 64 or 128.
  bool load_wep_keys(const ApConfigRecord& record, int key_size);
  // False: the session ended, the page is emptied and disabled.
  void enable(bool on);

  // Edits, with the rules of the controls. A setter that returns false did
  // not take the value (longer than its box, or not on its list).
  bool set_description(std::string_view text);
  bool set_type_index(int index);
  void set_ip_address(const Ipv4Bytes& a) { ip_ = a; }
  void set_subnet_mask(const Ipv4Bytes& a) { mask_ = a; }
  void set_gateway(const Ipv4Bytes& a) { gateway_ = a; }
  bool set_ssid(std::string_view text);
  void set_ssid_option(bool on) { ssid_option_ = on ? 1 : 0; }
  bool set_channel_index(int index);
  bool set_wep_index(int index);
  bool set_generation_index(int index);
  bool set_passphrase(std::string_view text);
  bool set_default_key_index(int index);
  // Key box i (0..19): two hexadecimal digits, or the box is emptied after
  // "Invalid HexDigit".
  bool set_key_box(int i, std::string_view text);

  // Writes the page's group into `record`; false (with its boxes shown)
  // when the keys do not make keys of the right length: nothing is sent.
  bool fill(ApConfigRecord& record, const Ipv4Bytes& manager_address);
  void undo();
  // A keep-alive's link quality and signal level, already on their scales.
  void show_gauges(const Gauge& link_quality, const Gauge& signal_level);

  // What the view shows.
  bool enabled() const { return enabled_; }
  bool buttons_enabled() const { return buttons_enabled_; }
  const std::string& description() const { return description_; }
  std::optional<int> type_index() const { return type_index_; }
  const Ipv4Bytes& ip_address() const { return ip_; }
  const Ipv4Bytes& subnet_mask() const { return mask_; }
  const Ipv4Bytes& gateway() const { return gateway_; }
  const std::string& ssid() const { return ssid_; }
  bool ssid_option() const { return ssid_option_ != 0; }
  std::optional<int> channel_index() const { return channel_index_; }
  bool channel_enabled() const { return channel_enabled_; }
  const std::string& mac_text() const { return mac_text_; }
  std::optional<int> wep_index() const { return wep_index_; }
  std::optional<int> generation_index() const { return generation_index_; }
  // The box's text: one "*" for each character of a received passphrase.
  const std::string& passphrase_box() const { return passphrase_box_; }
  bool passphrase_enabled() const { return passphrase_enabled_; }
  std::optional<int> default_key_index() const { return default_key_index_; }
  bool default_key_shown() const { return visible_key_boxes_ == kKeyBoxes; }
  bool keys_enabled() const { return keys_enabled_; }
  int visible_key_boxes() const { return visible_key_boxes_; }
  // "**" while the boxes are disabled.
  std::string key_box(int i) const;
  const std::string& key_byte_text(int i) const { return key_bytes_[static_cast<std::size_t>(i)]; }
  bool gauges_shown() const { return gauges_shown_; }
  bool gauges_blank() const { return gauges_blank_; }
  const GradientProgressCtrl& link_quality_bar() const { return link_bar_; }
  const GradientProgressCtrl& signal_strength_bar() const { return signal_bar_; }

 private:
  struct UndoSnapshot {
    std::optional<int> type_index;
    Ipv4Bytes ip{}, mask{}, gateway{};
    std::string ssid;
    std::optional<int> channel_index;
    std::string mac_text;
    std::optional<int> wep_index, generation_index;
    std::string passphrase;
    std::optional<int> default_key_index;
  };

  void apply_wep_form();
  void apply_generation_rule();
  void take_snapshot();
  std::string key_text(int first_box, int boxes) const;

  PageContext context_;
  bool enabled_ = false;
  bool buttons_enabled_ = false;
  std::string description_;
  std::optional<int> type_index_;
  Ipv4Bytes ip_{}, mask_{}, gateway_{};
  std::string ssid_;
  std::uint8_t ssid_option_ = 0;
  std::optional<int> channel_index_;
  bool channel_enabled_ = false;
  std::string mac_text_;
  std::optional<int> wep_index_;
  std::optional<int> generation_index_;
  std::string passphrase_;  // as received, never shown
  std::string passphrase_box_;
  bool passphrase_edited_ = false;
  bool passphrase_enabled_ = false;
  std::optional<int> default_key_index_;
  bool wep_controls_enabled_ = false;
  bool keys_enabled_ = false;
  int visible_key_boxes_ = kKeyBoxes;
  std::array<std::string, kKeyBoxes> key_bytes_;
  std::array<std::string, kKeyBoxes> key_boxes_;
  std::array<bool, kKeyBoxes> key_edited_{};
  bool gauges_shown_ = false;
  bool gauges_blank_ = true;
  GradientProgressCtrl link_bar_, signal_bar_;
  UndoSnapshot snapshot_;
};

}  // namespace airmast
