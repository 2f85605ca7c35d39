// The device dialog: one device's address and account.
#pragma once

#include <string>

#include "ui/dialog.h"

class CAddIpDlg : public ui::CDialog {
 public:
  // defaultPassword goes with "power_admin" when user and password are left empty.
  CAddIpDlg(ui::IUiServices& services, std::string defaultPassword);

  std::string m_strIp;
  std::string m_strModel;  // never filled here
  std::string m_strUser;
  std::string m_strPassword;
  unsigned m_nPort = 0;
  std::string m_strPresetIp;
  std::string m_strOutUser;
  std::string m_strOutPassword;
  int m_nPresetPort = 0;
  bool m_bDefaultAccount = false;  // user and password were left empty: "power_admin" and the default

 protected:
  void DoDataExchange(ui::CDataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  void OnBnClickedOk(ui::CNotify&);
  void OnRadio23X(ui::CNotify&);
  void OnRadio31X(ui::CNotify&);
  void EnableAccountEdits(bool enable);

  std::string m_strDefaultPassword;
};
