// The area that holds a template's controls: it places each control from the template and moves
// and sizes it with the extra room the area gets beyond the template's size.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

#include "ui/template.h"

namespace ui {

class CDialogArea : public QWidget {
 public:
  // templateSize: the template's size in pixels, the size at which the controls' rectangles hold.
  CDialogArea(QSize templateSize, QWidget* parent);

  // rect: in pixels at the template's size. A one-line control keeps the height it asks for.
  void AddControl(QWidget* control, QRect rect, Grow grow, bool oneLine);
  // Raises the area's minimum so that this control is at least this big, as far as it grows.
  void FitControl(const QWidget* control, QSize atLeast);
  QSize sizeHint() const override { return minimumSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct SPlaced {
    QPointer<QWidget> control;
    QRect rect;
    Grow grow;
    bool oneLine;
  };
  QRect PlaceOf(const SPlaced& placed, QSize size) const;
  void PlaceAll();

  QSize m_templateSize;
  std::vector<SPlaced> m_placed;
};

}  // namespace ui
