// Narrow texts are UTF-8 inside the program; Qt strings exist only at the widget boundary.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace ui
