/*
 * Turns a widget's text red through three palette roles, leaving its other colours as they were.
 */
#include "pages/red_text.h"

#include <QPalette>
#include <QWidget>

void PaintTextRed(QWidget* widget) {
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  palette.setColor(QPalette::ButtonText, Qt::red);
  palette.setColor(QPalette::Text, Qt::red);
  widget->setPalette(palette);
}
