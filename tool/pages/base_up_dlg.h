// The "Baseline Upgrade" page: its own device list with each device's version and upgrade
// advice from its analysed maintenance log, the two version lists, and the run over the rows
// checked on this page.
#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/tool_settings.h"
#include "pages/base_up_engine.h"
#include "pages/run_view.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

class QComboBox;
class QLineEdit;

// A checked row of the main window's device list, with the cells the advice reads.
struct SMainDeviceRow {
  std::string ip;
  std::string model;      // main column 1
  std::string osVersion;  // main column 2
};

struct SBasePageOptions {
  const tessaly::SToolSettings* settings = nullptr;  // null: the process's record
  std::string baseFolder;     // holds the version folders; empty: beside the program folder
  std::string packageFolder;  // empty: the program's package folder
  PingProbe ping;             // none: the system ping
};

class CBaseUpDlg final : public ui::CDialog, private IRunView {
 public:
  // Read on the UI thread: the checked main rows in row order, and a device's account by IP.
  using CheckedMainRows = std::function<std::vector<SMainDeviceRow>()>;
  using AccountOf = std::function<SRunDevice(const std::string& ip)>;

  CBaseUpDlg(ui::IUiServices& services, CheckedMainRows checked, AccountOf account, DeviceConnector connect,
             tessaly::IClock& clock = tessaly::DefaultClock(), SBasePageOptions options = {});
  ~CBaseUpDlg() override;

  CBaseUpEngine& Engine() { return m_engine; }
  ui::CListView* ListDevices() const { return m_listDevices; }
  QLineEdit* CellEditor() const { return m_editCell.data(); }
  const std::string& LatestVersion() const { return m_strLatestVersion; }
  const std::string& AdviceFile() const { return m_strAdviceFile; }
  int EditRow() const { return m_nEditRow; }
  int EditColumn() const { return m_nEditColumn; }

  // Rebuilds the rows from the main window's checked rows; rows marked upgraded stay.
  void RefreshBaseList();

 protected:
  void DoDataExchange(ui::CDataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  void StartBaseUpgrade(ui::CNotify&);
  void SelectAllDevices(ui::CNotify&);
  void OnRefresh(ui::CNotify&);
  void BeginCellEdit(ui::CNotify& n);
  void EndCellEdit(ui::CNotify& n);
  void CloseCellEditor();
  std::vector<SRunDevice> CheckedPageRows() const;
  const tessaly::SToolSettings* Settings() const;

  // Delivered on the UI thread.
  void ClearLogText(int controlId) override;
  void AppendLogText(int controlId, const std::string& text) override;
  void SetStatusText(int controlId, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void RunStateChanged(bool running) override;

  CheckedMainRows m_checkedMainRows;
  AccountOf m_accountOf;
  const tessaly::SToolSettings* m_settings;
  std::string m_strBaseFolder;
  ui::CListView* m_listDevices = nullptr;
  QComboBox* m_comboSystem = nullptr;
  QComboBox* m_comboService = nullptr;
  QPointer<QLineEdit> m_editCell;  // made on the first edit, owned by the list
  std::string m_strAdviceFile;
  std::string m_strLatestVersion;
  int m_nEditRow = -1;
  int m_nEditColumn = -1;
  ui::CUiPoster m_poster;
  // Declared last: its workers are joined before the poster they post through goes.
  CBaseUpEngine m_engine;
};
