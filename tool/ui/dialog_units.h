// Dialog units to pixels, from the dialog font's average character size.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace ui {

// Average character width and the character height of a font, as the dialog manager measures them.
QSize DialogBaseUnits(const QFont& font);

// Rounds a * b / c to nearest, as the platform's MulDiv does.
int MulDiv(int a, int b, int c);

QRect DluToPixels(const QRect& dlu, QSize base);
QSize DluToPixels(QSize dlu, QSize base);

// The font a template names; families this platform lacks become the system's general font.
QFont DialogFont(const char* family, int pointSize);

}  // namespace ui
