// Checks a window's layout as an engineer sees it: every visible control inside what holds it
// and inside the window, no two controls on top of each other (a group box around its controls
// aside), every tab label, button, check box and label text whole in its control, and every
// run's status and log showing at least one whole line of what it holds.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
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

// The static of a run's text in its scrolling view, or null for any other control.
inline const QLabel* RunTextOf(const QWidget* w) {
  const auto* view = qobject_cast<const QScrollArea*>(w);
  return view ? qobject_cast<const QLabel*>(view->widget()) : nullptr;
}

inline bool ShowsRun(const QWidget* w) {
  const auto* edit = qobject_cast<const QPlainTextEdit*>(w);
  return RunTextOf(w) || (edit && edit->isReadOnly());
}

// The height a static's text takes up to the end of its last line that holds anything.
inline int HeightToLastLine(const QLabel* text) {
  QString lines = text->text();
  lines.remove(QLatin1Char('\r'));
  while (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  QLabel probe;
  probe.setFont(text->font());
  probe.setTextFormat(text->textFormat());
  probe.setWordWrap(text->wordWrap());
  probe.setText(lines);
  return text->wordWrap() ? probe.heightForWidth(text->width()) : probe.sizeHint().height();
}

// A run's status or log: in view, at least one whole line of what it holds, never cut at the
// side; a text of one line whole without any scroll bar. The run shows there whichever of the
// page's features runs, so no group box of one feature frames it.
inline void ExpectRunTextShown(const QWidget* w, const std::vector<const QWidget*>& siblings) {
  if (const QLabel* text = RunTextOf(w)) {
    const auto* view = static_cast<const QScrollArea*>(w);
    const int line = text->fontMetrics().height();
    EXPECT_GE(view->viewport()->height(), line) << Name(text) << " shows no whole line";
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << Name(text) << " is cut at the side";
    if (!text->text().trimmed().isEmpty()) {
      // Shown at its end, as a run's text is: its last line whole.
      const int top = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->value() : 0;
      const int lastLine = HeightToLastLine(text);
      EXPECT_GE(lastLine - line, top) << Name(text) << " cuts its last line at the top";
      EXPECT_LE(lastLine, top + view->viewport()->height()) << Name(text) << " cuts its last line at the foot";
      if (lastLine <= line + text->margin() * 2) {
        EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << Name(text) << " scrolls its one line";
      }
    }
  } else if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
    const int margin = static_cast<int>(2 * edit->document()->documentMargin());
    EXPECT_GE(edit->viewport()->height(), edit->fontMetrics().height() + margin) << Name(w) << " shows no whole line";
  } else if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
    const int frame = 2 * line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line);
    EXPECT_GE(line->height() - frame, line->fontMetrics().height()) << Name(w) << " cuts its line";
  }
  if (!ShowsRun(w)) return;
  for (const QWidget* other : siblings) {
    if (qobject_cast<const QGroupBox*>(other) && other->geometry().intersects(w->geometry()))
      ADD_FAILURE() << Name(w) << " is drawn inside " << Name(other);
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
    ExpectRunTextShown(w, shown);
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
