#include "pages/product_page.h"

#include "common/program_folders.h"
#include "pages/enter_rule.h"
#include "pages/product_docs.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"

namespace {

constexpr const char* kColumnDocName = "产品单页名称";
// The desktop says why only on the program's error output, which the engineer never sees.
constexpr const char* kCannotOpen = "文档无法打开（没有找到可打开它的程序）：";

}  // namespace

CProductPage::CProductPage(ui::IUiServices& services, std::string programFolder)
    : CDialog(res::Template(res::IDD_PRODUCTPAGE), services), m_strProgramFolder(std::move(programFolder)) {
  static constexpr ui::MapEntry<CProductPage> kMap[] = {
      {ui::Notify::DblClk, res::IDC_LIST_DOC, &CProductPage::OpenDocument},
      {ui::Notify::CustomDraw, res::IDC_LIST_DOC, &CProductPage::OnDocListCustomDraw},
  };
  SetMessageMap(this, kMap);
}

bool CProductPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_listDoc = Item<ui::CListView>(res::IDC_LIST_DOC);
  if (m_listDoc) {
    m_listDoc->SetCheckBoxes(false);
    m_listDoc->InsertColumn(0, kColumnDocName, 520);
  }
  m_strDocDir = DocumentFolder(m_strProgramFolder.empty() ? tessaly::GetProgramFolder() : m_strProgramFolder);
  FillDocList(m_strDocDir);
  InstallEnterRule(Window());
  return true;
}

// Each document goes to the top, so the list shows the reverse of the enumeration.
void CProductPage::FillDocList(const std::string& folder) {
  if (!m_listDoc) return;
  for (const std::string& name : ListDocuments(folder)) m_listDoc->InsertItem(0, name);
}

void CProductPage::OpenDocument(ui::CNotify& n) {
  n.result = 0;
  if (n.item < 0 || !m_listDoc) return;
  const std::string path = DocumentPath(m_strDocDir, m_listDoc->GetItemText(n.item, 0));
  if (path.empty()) return;
  if (!Services().OpenDocument(path)) Services().MessageBox(Window(), kCannotOpen + path, res::kAppName);
}

void CProductPage::OnDocListCustomDraw(ui::CNotify& n) {
  if (n.stage == ui::kPrePaint || n.stage == ui::kItemPrePaint) {
    // Asks for the next finer drawing stage; without this answer the colours below would not be
    // reached.
    n.result = ui::kNotifySubItemDraw;
    return;
  }
  if (n.stage != ui::kSubItemPrePaint) {
    n.result = ui::kDoDefault;
    return;
  }
  n.textColour = QColor(0, 0, 0);
  // Rows count from 0: row 0 is white, row 1 blue.
  n.backColour = n.item % 2 == 1 ? QColor(0, 191, 255) : QColor(255, 255, 255);
  n.result = ui::kDoDefault;
}
