// The views of a run's text: a static that scrolls, and the rule that a view shown at its end
// stays at the end as text comes in.
#pragma once

#include <QScrollArea>
#include <string>
#include <string_view>

class QLabel;
class QScrollBar;

namespace ui {

// While the bar stands at its end, it stays there when its range grows; once the user scrolls
// back, it stays where the user put it.
void FollowEnd(QScrollBar* bar);

// A static of a run's text in a frameless scrolling view. The static is the control of its id:
// the text and palette are set on it; the view is what the template places.
class CRunTextView : public QScrollArea {
 public:
  explicit CRunTextView(QWidget* parent);
  QLabel* Text() const { return m_text; }

 private:
  QLabel* m_text;
};

// Adds a log entry to a text: an entry starts on a line of its own, even where the text before
// it did not end its line.
void AppendEntry(std::string& text, std::string_view entry);

}  // namespace ui
