// The documents page: the troubleshooting documents of the program folder, opened on a double
// click.
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"

class CProductPage final : public ui::CDialog {
 public:
  // programFolder: where the documents folder lies; empty: the program's folder.
  explicit CProductPage(ui::IUiServices& services, std::string programFolder = {});

  ui::CListView* DocList() const { return m_listDoc; }
  const std::string& DocDir() const { return m_strDocDir; }

 protected:
  bool OnInitDialog() override;

 private:
  void FillDocList(const std::string& folder);
  void OpenDocument(ui::CNotify& n);
  void OnDocListCustomDraw(ui::CNotify& n);

  std::string m_strProgramFolder;
  ui::CListView* m_listDoc = nullptr;
  std::string m_strDocDir;
};
