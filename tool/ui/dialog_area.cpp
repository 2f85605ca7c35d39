/*
 * Places a dialog's controls for the area's current size. AddControl records a control with its
 * rectangle at the template's size and places it at once; a resize runs PlaceAll, which starts
 * again from the recorded rectangles, so rounding never builds up. FitControl goes the other way,
 * from a wanted control size to the area's minimum, and finds only controls already added.
 */
#include "ui/dialog_area.h"

#include <algorithm>

namespace ui {

namespace {

int Share(int extra, int percent) { return extra * percent / 100; }

// The area size at which a control that grows by percent of the extra reaches need.
int AreaFor(int base, int have, int need, int percent) {
  if (need <= have || percent == 0) return base;
  // Rounds up because Share rounds down: 10 more pixels at 30 percent need 34 extra, as 33 would
  // give only 9.
  return base + ((need - have) * 100 + percent - 1) / percent;
}

}  // namespace

CDialogArea::CDialogArea(QSize templateSize, QWidget* parent) : QWidget(parent), m_templateSize(templateSize) {
  setMinimumSize(templateSize);
}

void CDialogArea::AddControl(QWidget* control, QRect rect, Grow grow, bool oneLine) {
  m_placed.push_back({control, rect, grow, oneLine});
  control->setGeometry(PlaceOf(m_placed.back(), size()));
}

void CDialogArea::FitControl(const QWidget* control, QSize atLeast) {
  for (const SPlaced& placed : m_placed) {
    if (placed.control != control) continue;
    const QSize have = placed.rect.size();
    // Keeps the larger of old and new, so fitting one control never undoes the room made for
    // another.
    setMinimumSize(std::max(minimumWidth(), AreaFor(m_templateSize.width(), have.width(), atLeast.width(),
                                                    placed.grow.sizeX)),
                   std::max(minimumHeight(), AreaFor(m_templateSize.height(), have.height(), atLeast.height(),
                                                     placed.grow.sizeY)));
  }
}

QRect CDialogArea::PlaceOf(const SPlaced& placed, QSize size) const {
  // Below the template's size nothing shrinks: the window's minimum keeps it from there.
  const int extraX = std::max(0, size.width() - m_templateSize.width());
  const int extraY = std::max(0, size.height() - m_templateSize.height());
  const Grow& g = placed.grow;
  QRect rect(placed.rect.x() + Share(extraX, g.moveX), placed.rect.y() + Share(extraY, g.moveY),
             placed.rect.width() + Share(extraX, g.sizeX), placed.rect.height() + Share(extraY, g.sizeY));
  // Comes last, so the hint's height replaces any growth through sizeY.
  if (placed.oneLine && placed.control) rect.setHeight(placed.control->sizeHint().height());
  return rect;
}

void CDialogArea::PlaceAll() {
  for (const SPlaced& placed : m_placed) {
    // The pointer turns null once the control is deleted, while its entry stays.
    if (placed.control) placed.control->setGeometry(PlaceOf(placed, size()));
  }
}

void CDialogArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceAll();
}

}  // namespace ui
