/*
 * Shows a run's growing text in a scrolling label and keeps the view at its end. SetRunText
 * changes the label, which can change the scroll bar's range; the follower attached by FollowEnd
 * then moves the bar.
 */
#include "ui/run_text.h"

#include <QScrollBar>

#include "ui/qt_text.h"

namespace ui {

namespace {

// Remembers, for one scroll bar, whether the view is at its end.
class CEndFollower final : public QObject {
 public:
  explicit CEndFollower(QScrollBar* bar) : QObject(bar) {
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
      // A larger range leaves the value alone, so the flag still speaks of the old end: a bar at
      // 100 of 100 goes to 150 when the maximum becomes 150.
      if (m_atEnd) bar->setValue(maximum);
    });
  }

 private:
  bool m_atEnd = true;
};

}  // namespace

void FollowEnd(QScrollBar* bar) {
  if (bar) new CEndFollower(bar);  // owned by the bar
}

void CRunText::SetRunText(std::string_view text) {
  m_strText = text;
  QString lines = ToQtLines(text);
  while (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  setText(lines);
}

CRunTextView::CRunTextView(QWidget* parent) : QScrollArea(parent), m_text(new CRunText) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  m_text->setTextFormat(Qt::PlainText);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setWordWrap(true);
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Takes ownership of the label and turns its background fill on, so the fill must be switched
  // off after this call.
  setWidget(m_text);
  // Drawn as the static it stands for, on the window's own background.
  m_text->setAutoFillBackground(false);
  viewport()->setBackgroundRole(QPalette::Window);
  FollowEnd(verticalScrollBar());
}

void AppendEntry(std::string& text, std::string_view entry) {
  // Without this, an empty entry could still add a line break.
  if (entry.empty()) return;
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  text += entry;
}

}  // namespace ui
