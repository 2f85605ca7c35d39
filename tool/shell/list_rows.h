// The device list control seen as the rows of the list rules.
#pragma once

#include "shell/device_rows.h"
#include "ui/controls.h"

// Until Attach is called this acts as an empty list: reads give 0, empty text or false, and writes
// are dropped. Attach therefore has to come before CDeviceList::SetUp, or the "Select All" row is
// lost. Unlike CRowTable, it passes indexes on unchecked.
class CListRows final : public IDeviceRows {
 public:
  // The control is not owned here and must outlive its use; passing null detaches it.
  void Attach(ui::CListView* list) { m_list = list; }
  int Count() const override { return m_list ? m_list->GetItemCount() : 0; }
  std::string Text(int row, int column) const override { return m_list ? m_list->GetItemText(row, column) : ""; }
  void SetText(int row, int column, const std::string& text) override {
    if (m_list) m_list->SetItemText(row, column, text);
  }
  void Insert(int row, const std::string& ip) override {
    if (m_list) m_list->InsertItem(row, ip);
  }
  void Delete(int row) override {
    if (m_list) m_list->DeleteItem(row);
  }
  bool Checked(int row) const override { return m_list && m_list->GetCheck(row); }
  void SetChecked(int row, bool checked) override {
    if (m_list) m_list->SetCheck(row, checked);
  }
  void SetSelected(int row, bool selected) override {
    if (m_list) m_list->SetItemSelected(row, selected);
  }

 private:
  ui::CListView* m_list = nullptr;
};
