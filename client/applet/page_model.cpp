/*
 * Shared helpers for the pages: numbered texts with an empty fallback, delivery of events to
 * listeners in the order they were added, the reporting of an apply result, and two text
 * formatters for messages.
 */
#include "client/applet/page_model.h"


namespace applet {

std::string AppletContext::text(std::uint32_t id) const { return resources.text(id).value_or(""); }

void PageModel::emit(PageEvent event) {
  for (const auto& listener : listeners_) listener(event);
}

void PageModel::emit(PageEvent::Kind kind) {
  PageEvent e;
  e.kind = kind;
  emit(std::move(e));
}

void PageModel::set_changed(bool changed) {
  changed_ = changed;
  emit(PageEvent::Kind::kChanged);
}

// Checks run in order: no adapter, success, then failure. The failure message shows once per page,
// but kApplyFailed with step and error goes out every time.
void PageModel::report_apply(const ApplyResult& result) {
  if (!result.adapter_found) {
    emit(PageEvent::Kind::kAdapterAbsent);
    return;
  }
  if (result.ok()) {
    emit(PageEvent::Kind::kApplied);
    return;
  }
  if (!failure_shown_) {
    failure_shown_ = true;
    context_.messages.show(format_status(context_.text(IDS_REQUEST_FAILED), "\n\nStatus ", result.failed_step,
                                         result.error),
                           kSettingsCaption, platform::MessageIcon::kStop);
  }
  PageEvent e;
  e.kind = PageEvent::Kind::kApplyFailed;
  e.step = result.failed_step;
  e.error = result.error;
  emit(std::move(e));
}

// Texts come from the resource library: only "%d" and "%%" are taken as
// directives, so a text can never make the formatting read what is not there.
std::string format_text(std::string_view format, long a) {
  std::string out;
  bool used = false;
  // Example: "%d of %d%%" with 3 gives "3 of %d%"; only the first %d is replaced, and later ones
  // or a lone trailing % are copied as they are.
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 'd' && !used) {
        out += std::to_string(a);
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string format_status(std::string_view text, std::string_view separator, int step, std::uint32_t error) {
  // For example, step 6 and error 31 append "6.31" after the separator.
  return std::string(text) + std::string(separator) + std::to_string(step) + "." + std::to_string(error);
}

}  // namespace applet
