// The views of a run's text: a static that scrolls, and the rule that a view shown at its end
// stays at the end as text comes in.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <string>
#include <string_view>

class QScrollBar;

namespace ui {

// While the bar stands at its end, it stays there when its range grows; once the user scrolls
// back, it stays where the user put it.
void FollowEnd(QScrollBar* bar);

// The static of a run's text. It keeps the text as the run wrote it and shows its line ends as
// line breaks, with no blank line below its last line: a status line that the run ends with
// "\r\n" is then one line, and at the view's end the last line of text is in sight.
// Kept a plain QLabel to Qt's type system: to the window it is a static like any other.
class CRunText : public QLabel {
 public:
  using QLabel::QLabel;
  void SetRunText(std::string_view text);
  const std::string& RunText() const { return m_strText; }

 private:
  std::string m_strText;
};

// A static of a run's text in a frameless scrolling view. The static is the control of its id:
// the text and palette are set on it; the view is what the template places.
class CRunTextView : public QScrollArea {
 public:
  explicit CRunTextView(QWidget* parent);
  CRunText* Text() const { return m_text; }

 private:
  CRunText* m_text;
};

// Adds a log entry to a text: an entry starts on a line of its own, even where the text before
// it did not end its line.
void AppendEntry(std::string& text, std::string_view entry);

}  // namespace ui
