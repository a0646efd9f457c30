/*
 * Builds the six page views over one ConfigPageSet, all at the same spot with only the shown tab
 * visible. Each ConfigPages call goes to the model first and then refreshes the views it may have
 * changed. Clear, load, build and the default undo refresh every view, a station table refreshes
 * only the station page, and gauges refresh only the general page. A firmware upgrade start
 * refreshes only slot 5.
 */
#include "airmast/views/page_stack.h"

#include "airmast/views/filter_entry_view.h"
#include "airmast/views/filter_page_view.h"
#include "airmast/views/firmware_page_view.h"
#include "airmast/views/general_page_view.h"
#include "airmast/views/options_page_view.h"
#include "airmast/views/radius_page_view.h"
#include "airmast/views/station_page_view.h"

namespace airmast::views {

namespace {

// A tab without its page (no firmware page attached).
class EmptyPage final : public PageView {
 public:
  using PageView::PageView;
  // Fills slot 5 when there is no firmware page: nothing to refresh and an empty title.
  void refresh() override {}
  QString tab_title() const override { return {}; }
};

}  // namespace

PageStack::PageStack(ConfigPageSet& pages, Ports ports, QWidget* parent) : QWidget(parent), pages_(pages) {
  setFixedSize(kPageWidth, kPageHeight);
  PageActions actions = ports.actions;
  if (!actions.undo) {
    // The default undo reverts the models and redraws every page.
    actions.undo = [this] {
      pages_.undo();
      refresh_all();
    };
  }
  TabThree::EntryPrompt prompt = ports.entry_prompt;
  // With no prompt given, the Qt entry dialogs are used, parented to the stack.
  if (!prompt) prompt = qt_entry_prompt(PageContext{ports.boxes, ports.caption}, this);
  // The filter and station views read record_shown_ through this whenever they ask, so they follow
  // later loads and clears.
  const auto loaded = [this] { return record_shown_; };
  views_[0] = new GeneralPageView(pages_.general(), ports.boxes, actions, this);
  views_[1] = new RadiusPageView(pages_.radius(), ports.boxes, actions, this);
  views_[2] = new FilterPageView(pages_.filters(), prompt, ports.files, loaded, actions, this);
  views_[3] = new StationPageView(pages_.stations(), loaded, actions, this);
  views_[4] = new OptionsPageView(pages_.options(), actions, this);
  if (TabFive* firmware = pages_.firmware()) {
    views_[5] = new FirmwarePageView(*firmware, ports.files, ports.firmware_observer, this);
  } else {
    views_[5] = new EmptyPage(this);
  }
  // All views overlap at the origin; show_tab decides which one is visible.
  for (PageView* view : views_) view->move(0, 0);
  show_tab(0);
}

PageStack::~PageStack() = default;

GeneralPageView& PageStack::general() const { return *static_cast<GeneralPageView*>(views_[0]); }
RadiusPageView& PageStack::radius() const { return *static_cast<RadiusPageView*>(views_[1]); }
FilterPageView& PageStack::filters() const { return *static_cast<FilterPageView*>(views_[2]); }
StationPageView& PageStack::stations() const { return *static_cast<StationPageView*>(views_[3]); }
OptionsPageView& PageStack::options() const { return *static_cast<OptionsPageView*>(views_[4]); }
// dynamic_cast gives null when slot 5 holds the EmptyPage. The other slots always hold the types
// the constructor puts there, so static_cast is enough for them.
FirmwarePageView* PageStack::firmware() const { return dynamic_cast<FirmwarePageView*>(views_[5]); }

void PageStack::refresh_all() {
  for (PageView* view : views_) view->refresh();
}

void PageStack::show_tab(int tab) {
  // Tabs out of range are ignored before the model is told anything.
  if (tab < 0 || tab >= static_cast<int>(views_.size())) return;
  pages_.show_tab(tab);
  shown_ = tab;
  for (std::size_t i = 0; i < views_.size(); ++i) views_[i]->setVisible(static_cast<int>(i) == tab);
  // Only the view being shown is refreshed here.
  views_[static_cast<std::size_t>(tab)]->refresh();
}

void PageStack::clear_all() {
  pages_.clear_all();
  // The flag is cleared before the refresh, so the views redraw as having no record.
  record_shown_ = false;
  refresh_all();
}

void PageStack::load_record(std::span<const std::uint8_t> record) {
  pages_.load_record(record);
  record_shown_ = true;
  refresh_all();
}

void PageStack::station_table(std::span<const std::uint8_t> table) {
  pages_.station_table(table);
  views_[3]->refresh();
}

void PageStack::show_gauges(const Gauge& link_quality, const Gauge& signal_level) {
  pages_.show_gauges(link_quality, signal_level);
  views_[0]->refresh();
}

std::optional<std::vector<std::uint8_t>> PageStack::build_record() {
  auto record = pages_.build_record();
  // The views are refreshed whether or not a record came back.
  refresh_all();
  return record;
}

void PageStack::start_firmware_upgrade() {
  pages_.start_firmware_upgrade();
  views_[5]->refresh();
}

}  // namespace airmast::views
