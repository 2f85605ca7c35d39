/*
 * Wraps a check-list control that it does not create, fills it with tickable entries and turns
 * file drops into a list of paths. Attach must come first: until then insertions are ignored and
 * Entries is empty. It installs this object as event filter on the list's viewport, so drags and
 * drops reach eventFilter before the list, and a drop ends in OnDropFiles, which calls the sink.
 */
#include "pages/lx_list_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/qt_text.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

QListWidgetItem* NewEntry(const std::string& text) {
  auto* entry = new QListWidgetItem(ui::ToQt(text));
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  entry->setCheckState(Qt::Unchecked);
  return entry;
}

}  // namespace

void ClxListBox::Attach(ui::CCheckListBox* list, DropSink onDrop) {
  m_list = list;
  m_onDrop = std::move(onDrop);
  if (!m_list) return;
  m_list->setAcceptDrops(true);
  m_list->viewport()->setAcceptDrops(true);
  // Qt delivers an item view's drag and drop events to its viewport, so a filter on the list
  // itself would not see them.
  m_list->viewport()->installEventFilter(this);
}

void ClxListBox::InsertString(const std::string& text) {
  if (m_list) m_list->addItem(NewEntry(text));
}

void ClxListBox::AddSorted(const std::string& text) {
  if (!m_list) return;
  int at = 0;
  while (at < m_list->GetCount() && !LessNoCase(text, m_list->GetText(at))) ++at;
  m_list->insertItem(at, NewEntry(text));
}

std::vector<std::string> ClxListBox::Entries() const {
  std::vector<std::string> out;
  for (int i = 0; m_list && i < m_list->GetCount(); ++i) out.push_back(m_list->GetText(i));
  return out;
}

void ClxListBox::OnDropFiles(const std::vector<std::string>& paths) {
  if (m_onDrop) m_onDrop(paths);
}

bool ClxListBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves both.
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData() && drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
      // Returning true keeps the list from handling the event itself; a drag without URLs falls
      // through to the default handling.
      return true;
    }
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths;
    for (const QUrl& url : drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>()) {
      // URLs that are not local files are left out, so the sink can receive fewer paths than were
      // dropped, or none.
      if (url.isLocalFile()) paths.push_back(ui::FromQt(url.toLocalFile()));
    }
    drop->acceptProposedAction();
    OnDropFiles(paths);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
