#include "shell/add_ip_dlg.h"

#include <QWidget>

#include "common/ipv4.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "shell/messages.h"

CAddIpDlg::CAddIpDlg(ui::IUiServices& services, std::string defaultPassword)
    : CDialog(res::Template(res::IDD_ADDIP), services), m_strDefaultPassword(std::move(defaultPassword)) {
  static constexpr ui::MapEntry<CAddIpDlg> kMap[] = {
      {ui::Notify::Click, ui::IDOK, &CAddIpDlg::OnBnClickedOk},
      {ui::Notify::Click, res::IDC_RADIO_QMB23X, &CAddIpDlg::OnRadio23X},
      {ui::Notify::Click, res::IDC_RADIO_QMB31X, &CAddIpDlg::OnRadio31X},
  };
  SetMessageMap(this, kMap);
}

void CAddIpDlg::DoDataExchange(ui::CDataExchange& dx) {
  dx.Text(res::IDC_EDIT_IP, m_strIp);
  dx.Number(res::IDC_EDIT_PORT, m_nPort);
  dx.Text(res::IDC_EDIT_USER, m_strUser);
  dx.Text(res::IDC_EDIT_PASSWORD, m_strPassword);
}

bool CAddIpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strIp = m_strPresetIp;
  m_strPassword.clear();
  m_strUser.clear();
  m_nPort = m_nPresetPort >= 1 && m_nPresetPort <= 99999 ? static_cast<unsigned>(m_nPresetPort) : 8000u;
  UpdateData(false);
  SetChecked(res::IDC_RADIO_QMB31X, true);
  EnableAccountEdits(true);
  // The engineer types the address first; the focus waits there, not on OK.
  if (QWidget* address = GetDlgItem(res::IDC_EDIT_IP)) address->setFocus(Qt::OtherFocusReason);
  return false;
}

void CAddIpDlg::OnBnClickedOk(ui::CNotify&) {
  UpdateData(true);
  // A typed address must be a dotted IPv4 address before it becomes a device.
  if (!m_strIp.empty() && !tessaly::IsIpv4Address(m_strIp)) {
    Services().MessageBox(Window(), FormatIpMessage(kIpInvalid, m_strIp), res::kAppName);
    return;
  }
  // Both must be empty: a user name without a password is kept as typed, with the typed port.
  m_bDefaultAccount = m_strPassword.empty() && m_strUser.empty();
  if (m_bDefaultAccount) {
    // The port field is overruled too: an untouched 8000 becomes 2001 for the default account.
    m_nPort = 2001;
    m_strPassword = m_strDefaultPassword;
    m_strUser = res::kDefaultUser;
  }
  // Kept as the preset, so showing the same dialog object again starts from this port.
  m_nPresetPort = static_cast<int>(m_nPort);
  m_strOutUser = m_strUser;
  m_strOutPassword = m_strPassword;
  OnOK();
}

void CAddIpDlg::OnRadio23X(ui::CNotify&) { EnableAccountEdits(false); }

void CAddIpDlg::OnRadio31X(ui::CNotify&) { EnableAccountEdits(true); }

void CAddIpDlg::EnableAccountEdits(bool enable) {
  EnableItem(res::IDC_EDIT_PORT, enable);
  EnableItem(res::IDC_EDIT_USER, enable);
  EnableItem(res::IDC_EDIT_PASSWORD, enable);
}
