#pragma once
// What every page of the sheet shares: the context it works in (registry,
// the driver through KORALIOC, message boxes, resources, the loop, the
// adapter chosen by the search), whether its values changed (its Apply and
// Undo buttons), and the outcome events a front end listens to instead of
// reading message texts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/applet/device_access.h"
#include "client/common/adapter_discovery.h"
#include "client/common/registry_helpers.h"
#include "client/common/resources.h"
#include "platform/loop/loop.h"
#include "platform/ui/message_box.h"

namespace applet {

inline constexpr const char* kSettingsCaption = "Quillon Wireless Settings";
inline constexpr std::uint32_t IDS_SHEET_TITLE_TALL = 16389;
inline constexpr std::uint32_t IDS_SHEET_TITLE = 16392;
inline constexpr std::uint32_t IDS_REQUEST_FAILED = 16393;

enum class PageId { kConfiguration, kWep, kLinkStatus, kAbout, kPcCard };
enum class Orientation { kLandscape, kPortrait };

struct PageEvent {
  enum class Kind {
    kChanged,           // values or enabled states changed: draw the page again
    kApplied,           // an apply went through (or had nothing to send)
    kApplyFailed,       // a request failed: `step` and `error`
    kAdapterAbsent,     // an apply found no adapter: the values are in the registry only
    kValidationFailed,  // `field` refused (its message was shown): the focus goes back to it
    kRefused,           // a beep: a key the field does not take, a restart too soon
    kProfileLoaded,     // `text` is the key the values came from
    kStoredKeysRefused, // stored WEP keys of `text` failed their check (the message was shown): none were loaded
    kBroughtToFront,    // the sheet was asked to come forward
  };
  Kind kind = Kind::kChanged;
  int field = -1;
  int step = 0;
  std::uint32_t error = 0;
  std::string text;
};

using PageListener = std::function<void(const PageEvent&)>;

// Where the pages work: one per sheet.
struct AppletContext {
  client::RegistryHelpers& registry;
  DeviceAccess& device;
  platform::MessageBox& messages;
  const client::Resources& resources;
  platform::Loop& loop;
  client::AdapterIdentity identity;
  // Entered through the Control Panel: the pages show their Apply buttons.
  bool from_control_panel = true;
  Orientation orientation = Orientation::kLandscape;

  // A numbered text, empty when the resources lack it.
  std::string text(std::uint32_t id) const;
};

class PageModel {
 public:
  explicit PageModel(AppletContext& context) : context_(context) {}
  virtual ~PageModel() = default;
  PageModel(const PageModel&) = delete;
  PageModel& operator=(const PageModel&) = delete;

  virtual PageId id() const = 0;
  // The dialog template the page is built from, by the screen's orientation.
  virtual std::uint32_t template_id() const = 0;

  // Apply and Undo are enabled while the page holds changes.
  bool changed() const { return changed_; }
  bool apply_visible() const { return context_.from_control_panel; }

  virtual void activate() {}
  virtual void deactivate() {}
  // The page's Apply button; false when something failed or was refused.
  virtual bool apply() { return true; }
  // The page's Undo button: back to the values last loaded or applied.
  virtual void undo() {}
  // The sheet ended with any result but Cancel.
  virtual bool finish() { return true; }

  // Listeners hear every event of the page, in the order they were added.
  void add_listener(PageListener listener) { listeners_.push_back(std::move(listener)); }

 protected:
  void emit(PageEvent event);
  void emit(PageEvent::Kind kind);
  void set_changed(bool changed);
  // A failed apply: the message box, once for the page's life.
  void report_apply(const ApplyResult& result);
  AppletContext& context_;

 private:
  bool changed_ = false;
  bool failure_shown_ = false;
  std::vector<PageListener> listeners_;
};

std::string format_text(std::string_view format, long a);
std::string format_status(std::string_view text, std::string_view separator, int step, std::uint32_t error);

}  // namespace applet
