#include "pages/red_text.h"

#include <QPalette>
#include <QWidget>

void PaintTextRed(QWidget* widget) {
  if (!widget) return;
  QPalette palette = widget->palette();
  // The disabled group keeps the style's own grey, so a red button still looks disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, Qt::red);
    palette.setColor(group, QPalette::ButtonText, Qt::red);
    palette.setColor(group, QPalette::Text, Qt::red);
  }
  widget->setPalette(palette);
}
