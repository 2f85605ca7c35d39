/*
 * Converts line ends between the program's texts and those of a multi-line widget.
 */
#include "ui/qt_text.h"

namespace ui {

QString ToQtLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines += '\n';
    } else {
      lines += text[i];
    }
  }
  return ToQt(lines);
}

std::string FromQtLines(const QString& rawText) {
  QString text = rawText;
  // Separators become "\n" first, so that one replacement then covers both kinds of line end.
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  return FromQt(text);
}

}  // namespace ui
