// The "Upgrade System" page: patch folder, package list, Restart, and the run over the devices
// checked on the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "pages/patch_up_engine.h"
#include "pages/run_view.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

struct SPatchPageOptions {
  std::string packageFolder;  // empty: the program's package folder
  std::string initialFolder;  // empty: the user's home folder
  unsigned fileCodePage = 0;  // 0: the settings record's
};

class CPatchUpDlg final : public ui::CDialog, private IRunView {
 public:
  // The checked devices of the main window, read on the UI thread when a run starts.
  using CheckedDevices = std::function<std::vector<SRunDevice>()>;

  CPatchUpDlg(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect,
              tessaly::IClock& clock = tessaly::DefaultClock(), SPatchPageOptions options = {});
  ~CPatchUpDlg() override;

  CPatchUpEngine& Engine() { return m_engine; }
  ui::CCheckListBox* PackageList() const { return m_listPackages; }
  const std::string& PatchDir() const { return m_strPatchDir; }

 protected:
  void DoDataExchange(ui::CDataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  void ChoosePatchFolder(ui::CNotify&);
  void SelectAllPackages(ui::CNotify&);
  void StartPatchUpgrade(ui::CNotify&);
  void UpdateRestartFlag(ui::CNotify&);
  void ListPatchFiles(const std::string& folder);

  // Delivered on the UI thread.
  void ClearLogText(int controlId) override;
  void AppendLogText(int controlId, const std::string& text) override;
  void SetStatusText(int controlId, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void RunStateChanged(bool running) override;

  CheckedDevices m_checkedDevices;
  ui::CCheckListBox* m_listPackages = nullptr;
  std::string m_strPatchDir;
  std::string m_strInitialDir;
  std::string m_strStatus;  // bound to the status line; never set, so each exchange empties it
  ui::CUiPoster m_poster;
  // Declared last: its workers are joined before the poster they post through goes.
  CPatchUpEngine m_engine;
};
