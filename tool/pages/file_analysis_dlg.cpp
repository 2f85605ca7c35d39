#include "pages/file_analysis_dlg.h"

#include <QEvent>
#include <QObject>

#include "common/dir_list.h"
#include "common/ini_file.h"
#include "common/program_folders.h"
#include "pages/analysis_paths.h"
#include "pages/enter_rule.h"
#include "pages/file_analysis_texts.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"

namespace {

namespace t = analysis_texts;

SFileAnalysisSetup SetupFrom(const tessaly::SToolSettings* settings, SFileAnalysisOptions& options) {
  SFileAnalysisSetup setup;
  if (settings) {
    setup.analyserPath = settings->m_strAnalyserPath;
    setup.fileCodePage = settings->m_nFileCodePage;
    setup.unpackMaxEntryBytes = static_cast<std::uint64_t>(settings->m_nUnpackEntryMb) << 20;
    setup.unpackMaxTotalBytes = static_cast<std::uint64_t>(settings->m_nUnpackTotalMb) << 20;
    setup.unpackMaxEntries = static_cast<std::uint64_t>(settings->m_nUnpackEntries);
  }
  setup.unpackerPath = options.unpackerPath.empty()
                           ? tessaly::JoinPath(tessaly::GetHelperFolder(), "ostrell")
                           : options.unpackerPath;
  setup.now = std::move(options.now);
  return setup;
}

// Calls back each time the watched window is shown.
class CShownFilter final : public QObject {
 public:
  CShownFilter(QObject* owner, std::function<void()> shown) : QObject(owner), m_shown(std::move(shown)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) m_shown();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_shown;
};

}  // namespace

// The engine's setup reads m_pSettings, so that member must stay declared before m_engine. The
// runner and the clock are held by reference and must outlive the page.
CFileAnalysis::CFileAnalysis(ui::IUiServices& services, LastLogDir lastLogDir, tessaly::IClock& clock,
                             SFileAnalysisOptions options)
    : CDialog(res::Template(res::IDD_FILEANALYSIS), services),
      m_lastLogDir(std::move(lastLogDir)),
      m_pSettings(options.settings ? options.settings : tessaly::GetToolSettings()),
      m_engine(*this, options.runner ? *options.runner : tessaly::DefaultProcessRunner(), clock,
               SetupFrom(m_pSettings, options)) {
  static constexpr ui::MapEntry<CFileAnalysis> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_CHOOSE_LOG_DIR, &CFileAnalysis::ChooseLogFolder},
      {ui::Notify::Change, res::IDC_LOG_DIR, &CFileAnalysis::OnLogDirChange},
      {ui::Notify::Click, res::IDC_CHECK_SELECT_ALL_LOGS, &CFileAnalysis::OnSelectAll},
      {ui::Notify::Click, res::IDC_BTN_CLEAR_LOGS, &CFileAnalysis::ClearLogList},
      {ui::Notify::Click, res::IDC_BTN_START_ANALYSE, &CFileAnalysis::StartAnalyse},
      {ui::Notify::Click, res::IDC_BTN_START_SUMMARY, &CFileAnalysis::StartSummary},
  };
  SetMessageMap(this, kMap);
}

// The worker calls this object's view methods, so it is joined while the page is still whole.
// WaitForRun only joins; it does not ask the run to stop.
CFileAnalysis::~CFileAnalysis() { m_engine.WaitForRun(); }

bool CFileAnalysis::OnInitDialog() {
  CDialog::OnInitDialog();
  m_listLogs.Attach(Item<ui::CCheckListBox>(res::IDC_LIST_LOGS),
                    [this](const std::vector<std::string>& paths) { AddDropped(paths); });
  m_strLogDir = InitialLogDir();
  FillLogList(m_strLogDir);
  SetItemText(res::IDC_LOG_DIR, m_strLogDir);
  const bool busy = m_engine.IsBusy();
  EnableItem(res::IDC_BTN_START_ANALYSE, !busy);
  EnableItem(res::IDC_BTN_START_SUMMARY, !busy);
  InstallEnterRule(Window());
  // Every page is built at start-up, long before a download names its folder.
  Window()->installEventFilter(new CShownFilter(Window(), [this] { OnShown(); }));  // owned by the window
  return true;
}

void CFileAnalysis::OnShown() {
  if (m_bFolderChosen) return;
  const std::string folder = InitialLogDir();
  if (folder.empty() || folder == m_strLogDir) return;
  m_strLogDir = folder;
  FillLogList(m_strLogDir);
  SetItemText(res::IDC_LOG_DIR, m_strLogDir);
}

// The last download of this session, else the folders PATHCONFIG.INI names.
std::string CFileAnalysis::InitialLogDir() const {
  std::string folder = m_lastLogDir ? m_lastLogDir() : std::string();
  if (!folder.empty() || !m_pSettings) return folder;
  const tessaly::CIniFile ini = tessaly::CIniFile::Load(m_pSettings->m_strPathConfig, m_pSettings->m_nFileCodePage);
  // The download engine writes this key once its connections are done, so a download of an earlier
  // session wins over DOWNLOADPATH. With neither key set, the default analysis folder is used.
  folder = ini.GetString("NEWLOGPATH", "path", "");
  if (folder.empty()) folder = ini.GetString("DOWNLOADPATH", "path", m_pSettings->m_strDefaultAnalysisFolder);
  return folder;
}

void CFileAnalysis::FillLogList(const std::string& folder) {
  if (folder.empty() || !m_listLogs.List()) return;
  m_listLogs.List()->ResetContent();
  m_strListedDir = folder;
  for (const std::string& name : LogFilesOf(folder)) m_listLogs.InsertString(name);
}

void CFileAnalysis::ChooseLogFolder(ui::CNotify&) {
  const std::optional<std::string> chosen = Services().ChooseFolder(Window(), t::kChooseFolderTitle);
  if (!chosen || chosen->empty()) {
    Services().MessageBox(Window(), t::kInvalidFolder, res::kAppName);
    return;
  }
  m_strLogDir = *chosen;
  m_bFolderChosen = true;
  FillLogList(m_strLogDir);
  SetItemText(res::IDC_LOG_DIR, m_strLogDir);
}

void CFileAnalysis::OnLogDirChange(ui::CNotify&) {
  m_strLogDir = GetItemText(res::IDC_LOG_DIR);
  m_bFolderChosen = true;
  FillLogList(m_strLogDir);
}

void CFileAnalysis::OnSelectAll(ui::CNotify&) {
  ui::CCheckListBox* list = m_listLogs.List();
  const bool checked = IsChecked(res::IDC_CHECK_SELECT_ALL_LOGS);
  // Applies to the entries present now; ones added later do not follow the box until it is clicked
  // again.
  for (int i = 0; list && i < list->GetCount(); ++i) list->SetCheck(i, checked);
}

void CFileAnalysis::ClearLogList(ui::CNotify&) {
  if (m_listLogs.List()) m_listLogs.List()->ResetContent();
}

void CFileAnalysis::AddDropped(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (tessaly::IsRegularFile(path) && TakesDroppedPath(m_listLogs.Entries(), m_strListedDir, path))
      m_listLogs.AddSorted(path);
  }
}

std::vector<std::string> CFileAnalysis::CheckedLogs() const {
  std::vector<std::string> paths;
  const ui::CCheckListBox* list = m_listLogs.List();
  for (int i = 0; list && i < list->GetCount(); ++i) {
    if (list->GetCheck(i)) paths.push_back(FullPathOf(list->GetText(i), m_strListedDir));
  }
  return paths;
}

void CFileAnalysis::StartAnalyse(ui::CNotify&) {
  if (m_engine.IsBusy()) return;  // the buttons are off meanwhile
  std::vector<std::string> paths = CheckedLogs();
  if (paths.empty()) {
    Services().MessageBox(Window(), t::kNothingToAnalyse, res::kAppName);
    return;
  }
  // Cleared before the start, because the worker may report its first archive as soon as it
  // exists.
  SetItemText(res::IDC_ANALYSE_STATUS, "");
  // The engine also announces the busy state through RunStateChanged, which covers both buttons by
  // way of the poster; the pressed button is turned off directly.
  if (m_engine.StartAnalyse(std::move(paths))) EnableItem(res::IDC_BTN_START_ANALYSE, false);
}

void CFileAnalysis::StartSummary(ui::CNotify&) {
  if (m_engine.IsBusy()) return;
  std::vector<std::string> paths = CheckedLogs();
  if (paths.empty()) {
    Services().MessageBox(Window(), t::kNothingToSummarise, res::kAppName);
    return;
  }
  SetItemText(res::IDC_ANALYSE_STATUS, "");
  if (m_engine.StartSummary(std::move(paths))) EnableItem(res::IDC_BTN_START_SUMMARY, false);
}

void CFileAnalysis::SetStatusText(int controlId, const std::string& text) {
  // The text is captured by value: the caller's string may be gone before the UI thread runs this.
  m_poster.Post([this, controlId, text] { SetItemText(controlId, text); });
}

void CFileAnalysis::SetResultText(const std::string& text) {
  // This is the whole content of the field, not an addition; the engine keeps the full text and
  // sends it anew on each change.
  m_poster.Post([this, text] { SetItemText(res::IDC_ANALYSE_RESULT, text); });
}

// Both runs share the list of archives, so both buttons rest while either works.
void CFileAnalysis::RunStateChanged(bool running) {
  m_poster.Post([this, running] {
    EnableItem(res::IDC_BTN_START_ANALYSE, !running);
    EnableItem(res::IDC_BTN_START_SUMMARY, !running);
  });
}
