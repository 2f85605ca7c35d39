// The main window: the device list on the left, the operation pages in a tab control.
#pragma once

#include <QIcon>

#include <functional>
#include <string>
#include <vector>

#include "pages/base_up_dlg.h"
#include "pages/dev_scan.h"
#include "pages/file_analysis_dlg.h"
#include "pages/log_down_dlg.h"
#include "common/device_password.h"
#include "pages/patch_up_dlg.h"
#include "pages/product_page.h"
#include "shell/device_config.h"
#include "shell/device_list.h"
#include "shell/discovery.h"
#include "shell/list_rows.h"
#include "shell/pending_page.h"
#include "shell/sessions.h"
#include "shell/work_queue.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

// What the main window needs from outside; tests hand in fakes.
struct SShellServices {
  ui::IUiServices& ui;
  IDeviceSessions& sessions;
  IDiscovery& discovery;
  std::function<std::string()> softVersion;      // shown in static 1059
  std::function<tessaly::SDefaultPassword()> defaultPassword;  // the value is never shown or logged
  bool backgroundWork = true;                    // device calls off the UI thread
  DeviceConnector connectDevice = {};             // the pages' device factory; none: no login succeeds
  std::function<unsigned()> fileCodePage = {};    // of the device list file; none: 936
  // True when an address answers or the probe cannot tell; none: the system ping.
  std::function<bool(const std::string&)> pingHost = {};
};

class CTessalyDlg : public ui::CDialog {
 public:
  explicit CTessalyDlg(SShellServices services);
  ~CTessalyDlg() override;

  // 1 logged in, 0 no record for the row, otherwise the library's last error. Blocks on the
  // device: the Login command runs it on the work queue.
  static int LoginListedDevice(IDeviceSessions& sessions, tagAddDevInfo& record);

  const CDeviceList& Devices() const { return m_devices; }
  CDeviceList& Devices() { return m_devices; }
  ui::CListView* ListDevice() const { return m_listDevice; }
  ui::CTabCtrl* TabPages() const { return m_tabPages; }
  const std::string& Version() const { return m_strVersion; }
  bool AutoDetect() const { return m_bAutoDetect; }
  int RClickRow() const { return m_nRClickRow; }
  CPatchUpDlg& PatchPage() { return m_dlgPatchUp; }
  CBaseUpDlg& BaseUpPage() { return m_dlgBaseUp; }
  CLogDownDlg& LogDownPage() { return m_dlgLogDown; }
  CFileAnalysis& FileAnalysisPage() { return m_dlgFileAnalysis; }
  CDevScan& DevScanPage() { return m_dlgDevScan; }
  CProductPage& ProductPage() { return m_dlgProductPage; }
  CDeviceConfig& DeviceConfigPage() { return m_dlgDeviceConfig; }
  // Closing: the run pages' last device objects and the logouts still under way end away from
  // the UI thread, in parallel. True once all have ended by deadline; false as well while a
  // page's run still works.
  bool EndBackgroundWork(CWorkQueue::Deadline deadline);
  // Every page object, in declaration order.
  std::vector<const ui::CDialog*> Pages() const;

  std::string m_strLastLogDir;  // dated folder of the last log download of this process

 protected:
  void DoDataExchange(ui::CDataExchange& dx) override;
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnSysCommand(int id) override;

 private:
  void OnManualAdd(ui::CNotify&);
  void OnTabSelChange(ui::CNotify&);
  void OnAutoDetect(ui::CNotify&);
  void OnDeleteDevices(ui::CNotify&);
  void OnListRClick(ui::CNotify&);
  void OnLogin(ui::CNotify&);
  void OnListClick(ui::CNotify&);
  void OnListDblClk(ui::CNotify&);
  void OnListCustomDraw(ui::CNotify&);
  void OnSaveList(ui::CNotify&);
  void OnImportDevice(ui::CNotify&);

  void OnDeviceFound(const SFoundDevice& device);
  void ReportRefusedIp(CDeviceList::AddResult result, const std::string& ip);
  tessaly::SDefaultPassword DefaultPassword() const;
  // A record was made with the default account: when its password could not be had, say why.
  void ExplainDefaultPassword(const tessaly::SDefaultPassword& password);
  void LogOut(const std::vector<int>& handles);
  void Message(const std::string& text);
  unsigned FileCodePage() const;
  void PlacePage(ui::CDialog& page);
  void FitTabToPages();
  std::vector<SMainDeviceRow> CheckedMainRows() const;
  SRunDevice AccountOf(const std::string& ip) const;
  void InsertPageTabs();

  SShellServices m_services;
  QIcon m_hIcon;  // icon 128, the program icon
  ui::CTabCtrl* m_tabPages = nullptr;
  CLogDownDlg m_dlgLogDown;
  CFileAnalysis m_dlgFileAnalysis;
  CDevScan m_dlgDevScan;
  CBaseUpDlg m_dlgBaseUp;
  CPatchUpDlg m_dlgPatchUp;
  CProductPage m_dlgProductPage;
  CDeviceConfig m_dlgDeviceConfig;
  bool m_bAutoDetect = false;
  int m_nRClickRow = -1;
  CListRows m_rows;
  CDeviceList m_devices{m_rows};  // m_arrDevInfo, m_arrDeletedIp and m_bSelectAll
  ui::CListView* m_listDevice = nullptr;
  std::string m_strVersion;
  std::vector<ui::CDialog*> m_tabPageOf;  // the page of each tab shown, in tab order
  bool m_discoveryRunning = false;
  bool m_bPasswordExplained = false;  // the missing default password is explained once
  // Declared last: the queue is joined first, so no job posts to a poster that is gone.
  ui::CUiPoster m_poster;
  CWorkQueue m_work;
};
