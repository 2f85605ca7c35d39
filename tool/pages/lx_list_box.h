// The archive list of the log-analysis page: a check-list box that takes files dropped on it.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"

class ClxListBox final : public QObject {
 public:
  // Takes the dropped paths, in drop order.
  using DropSink = std::function<void(const std::vector<std::string>&)>;

  ClxListBox() = default;
  // Takes over the template's list control.
  void Attach(ui::CCheckListBox* list, DropSink onDrop);
  ui::CCheckListBox* List() const { return m_list; }

  // Adds at the next position, keeping the order entries come in.
  void InsertString(const std::string& text);
  // Adds where the sorted list puts it (compared without ASCII case).
  void AddSorted(const std::string& text);
  std::vector<std::string> Entries() const;
  // As a drop from the desktop would.
  void OnDropFiles(const std::vector<std::string>& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::CCheckListBox* m_list = nullptr;
  DropSink m_onDrop;
};
