#include "pages/log_down_dlg.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <filesystem>
#include <system_error>

#include "common/fill_text.h"
#include "common/program_folders.h"
#include "pages/enter_rule.h"
#include "pages/log_down_texts.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "ui/run_text.h"

namespace {

namespace fs = std::filesystem;
namespace t = logdown_texts;

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Success is judged by the folder being there afterwards, because create_directories also returns
// false for one that already exists.
bool MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return IsFolder(path);
}

// Without settings pathConfig stays empty, and the engine then records no last folder in the ini
// file.
SLogDownSetup SetupFrom(const tessaly::SToolSettings* settings, std::function<std::time_t()> now) {
  SLogDownSetup setup;
  if (settings) {
    setup.pathConfig = settings->m_strPathConfig;
    setup.fileCodePage = settings->m_nFileCodePage;
  }
  setup.now = std::move(now);
  return setup;
}

// The statics show the log's line ends as lines.
std::string AsLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
    // while a lone "\r" stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// m_ownListener must be declared before m_engine, which takes a reference to it. If the options
// bring a listener, none is made here, and the given one must outlive the page.
CLogDownDlg::CLogDownDlg(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect,
                         LastLogDirSink lastLogDir, tessaly::IClock& clock, SLogDownOptions options)
    : CDialog(res::Template(res::IDD_LOGDOWN), services),
      m_checkedDevices(std::move(checked)),
      m_lastLogDir(std::move(lastLogDir)),
      m_pSettings(options.settings ? options.settings : tessaly::GetToolSettings()),
      m_ownListener(options.listener ? nullptr : std::make_unique<CLogListener>()),
      m_engine(*this, std::move(connect), clock, options.listener ? *options.listener : *m_ownListener,
               SetupFrom(m_pSettings, std::move(options.now))) {
  static constexpr ui::MapEntry<CLogDownDlg> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_CHOOSE_DOWN_DIR, &CLogDownDlg::ChooseDownloadFolder},
      {ui::Notify::Click, res::IDC_BTN_START_DOWNLOAD, &CLogDownDlg::StartDownload},
  };
  SetMessageMap(this, kMap);
}

// Joined while the page is still whole, since the workers report through its view methods.
CLogDownDlg::~CLogDownDlg() { m_engine.WaitForRun(); }

bool CLogDownDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* bar = Item<QProgressBar>(res::IDC_PROGRESS_DOWN)) bar->setRange(0, kDownProgressFull);
  for (int id : {res::IDC_DOWN_STATUS, res::IDC_DOWN_LOG}) {
    if (auto* label = Item<QLabel>(id)) label->setWordWrap(true);
  }
  if (auto* status = Item<QLabel>(res::IDC_DOWN_STATUS)) {
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    status->setPalette(palette);
  }
  m_strDownDir = m_pSettings ? m_pSettings->m_strDownloadPath : std::string();
  if (m_strDownDir.empty()) {
    EnsureDefaultFolder();
    m_strDownDir = DefaultFolder();
  }
  // A folder that cannot be made here is reported when a run starts.
  if (!IsFolder(m_strDownDir)) MakeFolder(m_strDownDir);
  SetItemText(res::IDC_DOWN_DIR, m_strDownDir);
  EnableItem(res::IDC_BTN_START_DOWNLOAD, !m_engine.IsBusy());
  InstallEnterRule(Window());
  return true;
}

std::string CLogDownDlg::DefaultFolder() const {
  // The configured folder wins; the fixed name under the home folder is for missing settings or an
  // empty entry.
  if (m_pSettings && !m_pSettings->m_strDefaultLogFolder.empty()) return m_pSettings->m_strDefaultLogFolder;
  return tessaly::JoinPath(tessaly::HomeFolder(), t::kDefaultFolderName);
}

void CLogDownDlg::EnsureDefaultFolder() {
  const std::string folder = DefaultFolder();
  if (IsFolder(folder) || MakeFolder(folder)) return;
  // Either answer goes on.
  Services().MessageBox(Window(), FillText(t::kCreatePathFailed, {folder}), res::kAppName, ui::kMsgYesNo);
}

void CLogDownDlg::ChooseDownloadFolder(ui::CNotify&) {
  const std::optional<std::string> chosen = Services().ChooseFolder(Window(), t::kChooseFolderTitle);
  if (!chosen || chosen->empty()) {
    Services().MessageBox(Window(), t::kInvalidFolder, res::kAppName);
    return;
  }
  if (m_pSettings && !m_pSettings->SaveDownloadPath(*chosen))
    Services().MessageBox(Window(), FillText(t::kSettingsNotSaved, {m_pSettings->m_strPathConfig}), res::kAppName);
  m_strDownDir = *chosen;
  SetItemText(res::IDC_DOWN_DIR, m_strDownDir);
}

void CLogDownDlg::StartDownload(ui::CNotify&) {
  // The button is off while a run works; a click that still arrives changes nothing.
  if (m_engine.IsBusy()) return;
  // m_checkedDevices is passed on uncalled: the engine calls it within this call, once the run
  // folder is ready. On any result but Started the button stays as it was.
  if (m_engine.StartDownload(m_strDownDir, m_checkedDevices) == CLogDownEngine::EStart::Started) {
    EnableItem(res::IDC_BTN_START_DOWNLOAD, false);  // at once; the run's end turns it back on
  }
}

void CLogDownDlg::ShowText(int controlId, const std::string& text) { SetItemText(controlId, AsLines(text)); }

void CLogDownDlg::ClearLogText(int controlId) {
  m_poster.Post([this, controlId] {
    // Emptied inside the posted call, because the string belongs to the UI thread and this method
    // may be called from a worker.
    m_strShownLog.clear();
    ShowText(controlId, "");
  });
}

// Whichever control an append names shows the whole log as it then stands.
void CLogDownDlg::AppendLogText(int controlId, const std::string& text) {
  m_poster.Post([this, controlId, text] {
    ui::AppendEntry(m_strShownLog, text);
    ShowText(controlId, m_strShownLog);
  });
}

void CLogDownDlg::SetStatusText(int controlId, const std::string& text) {
  m_poster.Post([this, controlId, text] { ShowText(controlId, text); });
}

void CLogDownDlg::ShowMessage(const std::string& text) {
  // Posted, so the run goes on without waiting for the user to close the box.
  m_poster.Post([this, text] { Services().MessageBox(Window(), text, res::kAppName); });
}

void CLogDownDlg::RunStateChanged(bool running) {
  // Undoes at the run's end what StartDownload did to the button at its start.
  m_poster.Post([this, running] { EnableItem(res::IDC_BTN_START_DOWNLOAD, !running); });
}

void CLogDownDlg::SetProgress(int position) {
  m_poster.Post([this, position] {
    if (auto* bar = Item<QProgressBar>(res::IDC_PROGRESS_DOWN)) bar->setValue(position);
  });
}

void CLogDownDlg::RecordLastLogDir(const std::string& folder) {
  m_poster.Post([this, folder] {
    // The sink may be empty; the download does not depend on it.
    if (m_lastLogDir) m_lastLogDir(folder);
  });
}
