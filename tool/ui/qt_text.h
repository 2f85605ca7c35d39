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

// A multi-line edit's text as the program holds it, with "\r\n" line ends, to the lines the
// text widget shows: "\r\n", a lone "\n" and a lone "\r" each end one line.
QString ToQtLines(std::string_view text);

// A text widget's lines back to "\r\n" line ends. Give it the document's raw text (lines split
// by paragraph separators): its plain text would also turn no-break spaces into blanks.
std::string FromQtLines(const QString& rawText);

}  // namespace ui
