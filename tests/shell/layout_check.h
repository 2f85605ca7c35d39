// Checks a window's layout as an engineer sees it: every visible control inside what holds it
// and inside the window, no two controls on top of each other (a group box around its controls
// aside), every tab label, button, check box and label text whole in its control.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QWidget>
#include <string>
#include <vector>

namespace layout_check {

inline std::string Name(const QWidget* w) {
  std::string text;
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text().toStdString();
  if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text().left(20).toStdString();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title().toStdString();
  return std::string(w->metaObject()->className()) + " \"" + text + "\"";
}

inline QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// What of the window the widget's holders leave to be seen, in window coordinates.
inline QRect VisibleRoom(const QWidget* w) {
  QRect room = w->window()->rect();
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) room &= InWindow(p);
  return room;
}

inline QString Shown(QString text) { return text.remove(QLatin1Char('&')).remove(QLatin1Char('\r')); }

inline void ExpectTextFits(const QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  const QStyle* style = w->style();
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    if (button->text().isEmpty()) return;
    const int frame = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    EXPECT_LE(fm.horizontalAdvance(Shown(button->text())) + frame, w->width()) << Name(w);
    EXPECT_LE(fm.height() + 4, w->height()) << Name(w);
  } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    const auto* box = static_cast<const QAbstractButton*>(w);
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    EXPECT_LE(fm.horizontalAdvance(Shown(box->text())) + indicator, w->width()) << Name(w);
    EXPECT_LE(fm.height(), w->height()) << Name(w);
  } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().trimmed().isEmpty()) return;
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(w->width()), w->height()) << Name(w);
    } else {
      const QSize need = fm.size(0, Shown(label->text()));
      EXPECT_LE(need.width(), w->width()) << Name(w);
      EXPECT_LE(need.height(), w->height()) << Name(w);
    }
  } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
    EXPECT_LE(fm.horizontalAdvance(Shown(group->title())) + 10, w->width()) << Name(w);
  }
}

inline void ExpectTabsShown(const QTabBar* bar) {
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    EXPECT_TRUE(bar->rect().contains(tab)) << "tab " << bar->tabText(i).toStdString() << " cut off by the bar";
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), tab.width()) << bar->tabText(i).toStdString();
  }
}

// Widgets whose children are the layout's business, not Qt's own controls.
inline bool Holds(const QWidget* w) {
  const std::string kind = w->metaObject()->className();
  return qobject_cast<const QDialog*>(w) || kind == "QWidget" || kind == "ui::CDialogArea" || kind == "ui::CTabCtrl";
}

inline void ExpectLaidOut(const QWidget* holder) {
  std::vector<const QWidget*> shown;
  for (const QObject* child : holder->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (!w || !w->isVisible() || w->isWindow()) continue;
    shown.push_back(w);
  }
  for (const QWidget* w : shown) {
    const QRect at = InWindow(w);
    EXPECT_TRUE(VisibleRoom(w).contains(at)) << Name(w) << " at " << at.x() << "," << at.y() << " " << at.width()
                                             << "x" << at.height() << " is not wholly in view";
    ExpectTextFits(w);
    if (const auto* bar = qobject_cast<const QTabBar*>(w)) ExpectTabsShown(bar);
    if (Holds(w)) ExpectLaidOut(w);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const QRect a = shown[i]->geometry();
      const QRect b = shown[j]->geometry();
      if (!a.intersects(b)) continue;
      const bool boxAround = (qobject_cast<const QGroupBox*>(shown[i]) && a.contains(b)) ||
                             (qobject_cast<const QGroupBox*>(shown[j]) && b.contains(a));
      EXPECT_TRUE(boxAround) << Name(shown[i]) << " and " << Name(shown[j]) << " overlap";
    }
  }
}

}  // namespace layout_check
