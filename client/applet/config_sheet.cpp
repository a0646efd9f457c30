/*
 * Builds the settings sheet's model. create takes the single-instance mutex; when it is already
 * held, create broadcasts the popup message and gives up. The constructor builds the pages, links
 * the configuration page's profile and reset hooks to the WEP page, and forwards every page event
 * to the sheet's listeners with that page's index. A message window turns a popup message from a
 * second instance into a kBroughtToFront event with index -1. show_page deactivates the page shown
 * before it activates a new one, and end finishes the pages in a fixed order before deactivating
 * the shown one.
 */
#include "client/applet/config_sheet.h"

#include <strings.h>

#include <cstring>

namespace applet {
namespace {

constexpr std::size_t kMaxCaption = 127;

std::string with_product(std::string text) {
  // An empty text, or one that starts with a blank, gets the product name in front, so " Settings"
  // becomes "Quillon Settings"; the cut to 127 characters comes after the prefix is added.
  if (text.empty() || text.front() == ' ') text = "Quillon" + text;
  if (text.size() > kMaxCaption) text.resize(kMaxCaption);
  return text;
}

bool is_word(std::string_view word, const char* wanted) {
  // The lengths must match first, so "WE" or "WEPX" never match "WEP"; the comparison itself
  // ignores case, so "wep" matches.
  return word.size() == std::strlen(wanted) && ::strncasecmp(word.data(), wanted, word.size()) == 0;
}

}  // namespace

std::unique_ptr<ConfigSheet> ConfigSheet::create(AppletContext& context, int configure_action,
                                                 std::string_view command_word) {
  auto mutex = std::make_unique<platform::NamedMutex>(kSheetMutexName);
  // The sheet keeps the mutex for its whole lifetime, so any later create sees it existing until
  // this sheet is destroyed.
  if (mutex->already_existed()) {
    platform::broadcast_message(kPopupMessage);
    return nullptr;
  }
  std::unique_ptr<ConfigSheet> sheet(new ConfigSheet(context, std::move(mutex)));
  if (configure_action == 3) {
    PageId wanted = PageId::kConfiguration;
    bool named = true;
    if (is_word(command_word, "ABOUT")) wanted = PageId::kAbout;
    else if (is_word(command_word, "STATUS")) wanted = PageId::kLinkStatus;
    else if (is_word(command_word, "WEP")) wanted = PageId::kWep;
    else if (!is_word(command_word, "CONFIGURE")) named = false;
    // The search runs only for a recognised word; the last page whose id matches becomes the start
    // page.
    for (std::size_t i = 0; named && i < sheet->pages_.size(); ++i)
      if (sheet->pages_[i]->id() == wanted) sheet->start_page_ = static_cast<int>(i);
  }
  return sheet;
}

ConfigSheet::ConfigSheet(AppletContext& context, std::unique_ptr<platform::NamedMutex> mutex)
    : context_(context), mutex_(std::move(mutex)) {
  caption_ = with_product(context_.text(context_.orientation == Orientation::kPortrait ? IDS_SHEET_TITLE_TALL
                                                                                       : IDS_SHEET_TITLE));
  config_ = std::make_unique<ConfigPage>(context_);
  wep_ = std::make_unique<WepPage>(context_);
  link_ = std::make_unique<LinkPage>(context_);
  about_ = std::make_unique<AboutPage>(context_);
  if (PcCardPage::offered(context_.registry.family(), context_.identity.description))
    pccard_ = std::make_unique<PcCardPage>(context_);
  pages_ = {config_.get(), wep_.get(), link_.get(), about_.get()};
  if (pccard_) pages_.push_back(pccard_.get());

  // The WEP page follows the configuration page's profile choice and its defaults reset, so both
  // pages work on the same profile.
  config_->on_profile_chosen([this](const std::string& key) { wep_->load(key); });
  config_->on_reset_defaults([this] { wep_->reset_defaults(); });
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Each forwarder captures its page's position i in pages_, which listeners receive as the page
    // index.
    pages_[i]->add_listener([this, i](const PageEvent& e) {
      for (const auto& l : listeners_) l(static_cast<int>(i), e);
    });
  }
  window_ = std::make_unique<platform::MessageWindow>(context_.loop, [this](std::string_view message) {
    if (message != kPopupMessage) return;
    PageEvent e;
    e.kind = PageEvent::Kind::kBroughtToFront;
    for (const auto& l : listeners_) l(-1, e);
  });
}

ConfigSheet::~ConfigSheet() {
  // Deactivates the shown page so that it does not stay active when the sheet goes away; after
  // end() current_ is -1 and nothing is called.
  if (current_ >= 0) pages_[static_cast<std::size_t>(current_)]->deactivate();
}

std::string ConfigSheet::title() const {
  if (current_ >= 0 && pages_[static_cast<std::size_t>(current_)] == config_.get()) return config_->sheet_title();
  return caption_;
}

void ConfigSheet::show_page(int index) {
  // Out-of-range indexes and the page already shown are ignored, so a page is never activated
  // twice in a row.
  if (index < 0 || index >= static_cast<int>(pages_.size()) || index == current_) return;
  if (current_ >= 0) pages_[static_cast<std::size_t>(current_)]->deactivate();
  current_ = index;
  pages_[static_cast<std::size_t>(current_)]->activate();
}

void ConfigSheet::add_listener(Listener listener) { listeners_.push_back(std::move(listener)); }

bool ConfigSheet::end(SheetResult result) {
  if (result != SheetResult::kCancel) {
    // WEP validation runs before any page finishes: when it refuses, nothing is written, no page
    // is deactivated and the sheet stays open.
    if (!wep_->validate()) return false;
    config_->finish();
    wep_->finish();
    if (pccard_) pccard_->finish();
  }
  if (current_ >= 0) pages_[static_cast<std::size_t>(current_)]->deactivate();
  current_ = -1;
  ended_ = true;
  return true;
}

AboutBox ConfigSheet::about_box() {
  return AboutBox{std::string("About ") + kSettingsCaption,
                  {"Quillon Control Panel Applet", "1.07.29.1032", "Wireless LAN settings for Quillon adapters",
                   kMakerName}};
}

bool ConfigSheet::system_command(unsigned command, AboutBox& box) const {
  // 0x990 equals kAboutCommand; every command up to 0x99F gives the same About box.
  if (command < 0x990 || command > 0x99F) return false;
  box = about_box();
  return true;
}

}  // namespace applet
