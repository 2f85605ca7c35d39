/*
 * An event filter, set on a page's window and on the child widgets it has at the time of the call,
 * that swallows Return and keypad Enter and passes other events on.
 */
#include "pages/enter_rule.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class CEnterFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing a
        // shortcut; that KeyPress is then swallowed here.
        event->accept();
        return event->type() == QEvent::KeyPress;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void InstallEnterRule(QWidget* page) {
  if (!page) return;
  auto* filter = new CEnterFilter(page);  // owned by the page window
  page->installEventFilter(filter);
  for (QWidget* child : page->findChildren<QWidget*>()) child->installEventFilter(filter);
}
