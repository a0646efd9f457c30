#pragma once
// Texts between the models (std::string, UTF-8) and the widgets (QString).

#include <QString>

#include <string>
#include <string_view>

namespace platform {

inline QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string std_text(const QString& text) { return text.toStdString(); }

}  // namespace platform
