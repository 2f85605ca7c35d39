#include "shell/set_ip_group.h"

#include "common/fill_text.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"

namespace {

constexpr const char* kNoDevices = "无可用设备";
constexpr const char* kFindFree = "IP检测";

}  // namespace

CSetIPGroup::CSetIPGroup(ui::IUiServices& services, CDeviceConfig& page)
    : CDialog(res::Template(res::IDD_SETIPGROUP), services), m_page(page) {
  static constexpr ui::MapEntry<CSetIPGroup> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_FIND_FREE, &CSetIPGroup::FindFreeAddresses},
      {ui::Notify::Click, ui::IDOK, &CSetIPGroup::ApplyRangeAddresses},
  };
  SetMessageMap(this, kMap);
}

CSetIPGroup::~CSetIPGroup() {
  if (Walking()) m_page.Walker().Cancel(m_walkId);
}

bool CSetIPGroup::OnInitDialog() {
  CDialog::OnInitDialog();
  m_listRange = Item<ui::CListView>(res::IDC_LIST_RANGE);
  if (m_listRange) {
    m_listRange->SetCheckBoxes(false);
    m_listRange->InsertColumn(0, "序列号", 100);
    // Wide enough to read the model: a column of 10 pixels showed nothing of it.
    m_listRange->InsertColumn(1, "设备型号", 90);
    m_listRange->InsertColumn(2, "IP地址", 100);
  }
  return true;
}

void CSetIPGroup::OnCancel() {
  if (Walking()) {
    m_page.Walker().Cancel(m_walkId);
    m_walkId = 0;
  }
  CDialog::OnCancel();
}

void CSetIPGroup::Message(const std::string& text) { Services().MessageBox(Window(), text, res::kAppName); }

void CSetIPGroup::FindFreeAddresses(ui::CNotify&) {
  if (Walking()) return;
  const std::string start = GetItemText(res::IDC_RANGE_START);
  const std::string end = GetItemText(res::IDC_RANGE_END);
  const std::string error = CheckRange(start, end, GetItemText(res::IDC_RANGE_MASK), GetItemText(res::IDC_RANGE_GATEWAY));
  if (!error.empty()) {
    Message(error);
    return;
  }
  EnableItem(res::IDC_BTN_FIND_FREE, false);
  EnableItem(ui::IDOK, false);
  // A walk needs no more free addresses than there are devices to give them to.
  const size_t wanted = static_cast<size_t>(m_page.Engine().CheckedRowCount());
  m_walkId = m_page.Walker().Start(
      RangeAddresses(start, end), wanted,
      [this](size_t done, size_t total) {
        SetItemText(res::IDC_BTN_FIND_FREE, FillText("%d/%d", {std::to_string(done), std::to_string(total)}));
      },
      [this](const std::vector<std::string>& free) { WalkDone(free); });
}

void CSetIPGroup::WalkDone(const std::vector<std::string>& free) {
  m_walkId = 0;
  SetItemText(res::IDC_BTN_FIND_FREE, kFindFree);
  EnableItem(res::IDC_BTN_FIND_FREE, true);
  EnableItem(ui::IDOK, true);
  m_rows = RangeProposals(m_page.Engine().Rows(), free);
  ShowRows();
}

void CSetIPGroup::ShowRows() {
  if (!m_listRange) return;
  m_listRange->DeleteAllItems();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    // The texts go to the row index the list returns, not to i.
    const int row = m_listRange->InsertItem(static_cast<int>(i), m_rows[i].serial);
    m_listRange->SetItemText(row, 1, m_rows[i].model);
    m_listRange->SetItemText(row, 2, m_rows[i].address);
  }
}

void CSetIPGroup::ApplyRangeAddresses(ui::CNotify&) {
  if (m_rows.empty()) {
    Message(kNoDevices);
    return;
  }
  // The mask or gateway may have lost a part since the walk; nothing goes out half filled in.
  const std::string mask = GetItemText(res::IDC_RANGE_MASK);
  const std::string gateway = GetItemText(res::IDC_RANGE_GATEWAY);
  if (const std::string error = CheckMaskAndGateway(mask, gateway); !error.empty()) {
    Message(error);
    return;
  }
  ::ApplyRangeAddresses(m_page.Engine(), m_rows, mask, gateway);
  ShowRows();
  m_page.ClearDiscoveredDevices();
}
