/*
 * Connects the upgrade page's controls to the engine that does the work. Button clicks arrive
 * through the message map: choosing a folder refills the package list, and starting a run hands
 * the ticked names, the folder and the device callback to the engine. The engine reports back
 * through the IRunView methods, which post every control change to the UI thread, so they can be
 * called from a worker.
 */
#include "pages/patch_up_dlg.h"

#include "common/program_folders.h"
#include "common/tool_settings.h"
#include "pages/enter_rule.h"
#include "pages/patch_up_texts.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"

namespace {

std::string OrPackageFolder(const std::string& folder) {
  return folder.empty() ? tessaly::GetPackageFolder() : folder;
}

// An explicit code page wins, then the settings record's, and 936 applies only when there is no
// record.
unsigned OrSettingsCodePage(unsigned cp) {
  if (cp != 0) return cp;
  const tessaly::SToolSettings* settings = tessaly::GetToolSettings();
  return settings ? settings->m_nFileCodePage : 936;
}

}  // namespace

CPatchUpDlg::CPatchUpDlg(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect,
                         tessaly::IClock& clock, SPatchPageOptions options)
    : CDialog(res::Template(res::IDD_PATCHUP), services),
      m_checkedDevices(std::move(checked)),
      m_strInitialDir(options.initialFolder.empty() ? tessaly::HomeFolder() : options.initialFolder),
      m_engine(*this, std::move(connect), clock, OrPackageFolder(options.packageFolder),
               OrSettingsCodePage(options.fileCodePage)) {
  static constexpr ui::MapEntry<CPatchUpDlg> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_PATCH_DIR, &CPatchUpDlg::ChoosePatchFolder},
      {ui::Notify::Click, res::IDC_CHECK_SELECT_ALL, &CPatchUpDlg::SelectAllPackages},
      {ui::Notify::Click, res::IDC_BTN_UPGRADE, &CPatchUpDlg::StartPatchUpgrade},
      {ui::Notify::Click, res::IDC_CHECK_RESTART, &CPatchUpDlg::UpdateRestartFlag},
  };
  SetMessageMap(this, kMap);
}

// Waits while the whole page still exists, because a working run calls back into this object as
// its view.
CPatchUpDlg::~CPatchUpDlg() { m_engine.WaitForRun(); }

void CPatchUpDlg::DoDataExchange(ui::CDataExchange& dx) {
  dx.Text(res::IDC_PATCH_DIR, m_strPatchDir);
  dx.Text(res::IDC_PATCH_STATUS, m_strStatus);
}

bool CPatchUpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_listPackages = Item<ui::CCheckListBox>(res::IDC_LIST_PACKAGES);
  m_strPatchDir = m_strInitialDir;
  UpdateData(false);
  // Takes the state from the engine rather than assuming an idle one, so the button stays off if
  // the page is initialised during a run.
  EnableItem(res::IDC_BTN_UPGRADE, !m_engine.IsBusy());
  InstallEnterRule(Window());
  return true;
}

void CPatchUpDlg::ChoosePatchFolder(ui::CNotify&) {
  const std::optional<std::string> chosen =
      Services().ChooseFolder(Window(), patch_texts::kChooseFolderTitle, m_strPatchDir);
  // A cancelled dialog and an empty choice are treated alike: a message appears, and the folder
  // and list stay as they were.
  if (!chosen || chosen->empty()) {
    Services().MessageBox(Window(), patch_texts::kInvalidFolder, res::kAppName);
    return;
  }
  m_strPatchDir = *chosen;
  ListPatchFiles(m_strPatchDir);
  // Comes after the listing, which may replace m_strPatchDir, so the control shows the final
  // folder. The exchange also clears the status line.
  UpdateData(false);
}

void CPatchUpDlg::ListPatchFiles(const std::string& folder) {
  std::string dir = m_strPatchDir;
  // The leading :: is needed because this method hides the free function of the same name. Passing
  // the copy dir means that a failed listing changes neither m_strPatchDir nor the shown packages.
  const auto names = ::ListPatchFiles(folder, dir);
  if (!names) return;
  m_strPatchDir = dir;
  if (!m_listPackages) return;
  m_listPackages->ResetContent();
  for (const std::string& name : *names) m_listPackages->AddString(name);
}

void CPatchUpDlg::SelectAllPackages(ui::CNotify&) {
  if (!m_listPackages) return;
  const bool on = IsChecked(res::IDC_CHECK_SELECT_ALL);
  for (int i = 0; i < m_listPackages->GetCount(); ++i) m_listPackages->SetCheck(i, on);
}

void CPatchUpDlg::UpdateRestartFlag(ui::CNotify&) { m_engine.SetRestart(IsChecked(res::IDC_CHECK_RESTART)); }

void CPatchUpDlg::StartPatchUpgrade(ui::CNotify&) {
  // The button is off while a run works; a click that still arrives changes nothing.
  if (m_engine.IsBusy()) return;
  std::vector<std::string> checked;
  if (m_listPackages) {
    for (int i = 0; i < m_listPackages->GetCount(); ++i) {
      if (m_listPackages->GetCheck(i)) checked.push_back(m_listPackages->GetText(i));
    }
  }
  // The device callback itself is passed, not a list read here, so the engine asks for the checked
  // devices when it needs them. The button goes off only for Started; after any other outcome the
  // user can try again at once.
  if (m_engine.StartPatchUpgrade(checked, m_strPatchDir, m_checkedDevices) == CPatchUpEngine::EStart::Started) {
    EnableItem(res::IDC_BTN_UPGRADE, false);  // at once; the run's end turns it back on
  }
}

void CPatchUpDlg::ClearLogText(int controlId) {
  m_poster.Post([this, controlId] { SetItemText(controlId, ""); });
}

// Only the new text goes to the control, so a long run's log is not copied at every line.
void CPatchUpDlg::AppendLogText(int controlId, const std::string& text) {
  // The text is captured by value, because the caller's string may be gone by the time the UI
  // thread runs this.
  m_poster.Post([this, controlId, text] { AppendItemText(controlId, text); });
}

void CPatchUpDlg::SetStatusText(int controlId, const std::string& text) {
  m_poster.Post([this, controlId, text] { SetItemText(controlId, text); });
}

void CPatchUpDlg::ShowMessage(const std::string& text) {
  // The box opens from the posted call, so the thread that reports the message does not wait for
  // the user to close it.
  m_poster.Post([this, text] { Services().MessageBox(Window(), text, res::kAppName); });
}

void CPatchUpDlg::RunStateChanged(bool running) {
  // Posted like the log texts, so the button is switched on the UI thread even when a worker
  // reports the end of the run.
  m_poster.Post([this, running] { EnableItem(res::IDC_BTN_UPGRADE, !running); });
}
