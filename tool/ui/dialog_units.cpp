/*
 * Measures a font to get the base units of a dialog, and uses them to scale template coordinates
 * to pixels. Horizontal values count quarters of the average character width, vertical ones
 * eighths of the character height, so the units must come from the font the dialog really uses.
 */
#include "ui/dialog_units.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <cmath>
#include <cstdlib>

namespace ui {

QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // 52 letters divided by 26 give twice the average width; adding 1 and halving rounds it. A total
  // of 338 gives 13, then 7.
  const int cx = (alphabet / 26 + 1) / 2;
  const int cy = metrics.height();
  return QSize(cx > 0 ? cx : 1, cy > 0 ? cy : 1);
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  const long long half = std::llabs(static_cast<long long>(c)) / 2;
  // Works on magnitudes and restores the sign, so halves round away from zero: -7 * 1 / 2 gives (7
  // + 1) / 2 = 4, returned as -4.
  const long long rounded = (product >= 0) == (c > 0) ? (std::llabs(product) + half) / std::llabs(static_cast<long long>(c))
                                                      : -((std::llabs(product) + half) / std::llabs(static_cast<long long>(c)));
  return static_cast<int>(rounded);
}

QRect DluToPixels(const QRect& dlu, QSize base) {
  return QRect(MulDiv(dlu.x(), base.width(), 4), MulDiv(dlu.y(), base.height(), 8),
               MulDiv(dlu.width(), base.width(), 4), MulDiv(dlu.height(), base.height(), 8));
}

QSize DluToPixels(QSize dlu, QSize base) {
  // With a base width of 7, 50 units become 350 / 4 = 87.5, rounded to 88.
  return QSize(MulDiv(dlu.width(), base.width(), 4), MulDiv(dlu.height(), base.height(), 8));
}

QFont DialogFont(const char* family, int pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QString name = QString::fromUtf8(family ? family : "");
  if (name == QLatin1String("MS Shell Dlg") || name == QLatin1String("MS Shell Dlg 2")) {
    // The templates' logical font: a face of the same average width, so that pages laid out in
    // dialog units fit the windows that hold them as they do on a Chinese Windows system.
    for (const char* candidate : {"WenQuanYi Micro Hei", "DejaVu Sans Condensed"}) {
      if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
        name = QString::fromLatin1(candidate);
        break;
      }
    }
  }
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) font.setFamily(name);
  if (pointSize > 0) font.setPointSize(pointSize);
  return font;
}

}  // namespace ui
