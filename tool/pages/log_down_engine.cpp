#include "pages/log_down_engine.h"

#include "common/fill_text.h"
#include "common/ini_file.h"
#include "device/pushback.h"
#include "pages/log_down_texts.h"

namespace t = logdown_texts;
using tessaly::Millis;

SRunTexts LogDownRunTexts() {
  SRunTexts texts;
  texts.logControl = kDownLogControl;
  texts.statusControl = kDownStatusControl;
  texts.startControl = kDownStatusControl;  // the start lines show the whole log in the status line
  texts.startWord = t::kStartWord;
  texts.summaryHeader = t::kSummaryHeader;
  texts.successWord = t::kDownloaded;
  texts.failureWord = t::kDownloadFailed;
  texts.failedHeader = t::kLoginFailedHeader;
  texts.noDeviceBox = t::kNoDevice;
  texts.allFailedBox = t::kAllFailed;
  return texts;
}

CLogDownEngine::CLogDownEngine(ILogDownView& view, DeviceConnector connect, tessaly::IClock& clock,
                               ILogListener& listener, SLogDownSetup setup)
    : CRunEngine(view, std::move(connect), clock, LogDownRunTexts()),
      m_view(view),
      m_listener(listener),
      m_setup(std::move(setup)) {}

// The workers call Work on this object: they end before it goes.
CLogDownEngine::~CLogDownEngine() { WaitForRun(); }

CLogDownEngine::EStart CLogDownEngine::StartDownload(const std::string& downDir,
                                                     const std::function<std::vector<SRunDevice>()>& rows) {
  // Once the run is claimed, each way out must hand it on, either to Launch or back through
  // EndStartEarly.
  if (!BeginRun()) return EStart::Refused;
  m_view.SetProgress(0);
  m_strRunBaseDir = downDir;
  const std::time_t now = m_setup.now ? m_setup.now() : std::time(nullptr);
  const std::optional<SRunFolder> folder = PrepareRunFolder(downDir, now);
  if (!folder) {
    // Said before any device is asked, so no device builds an archive that has nowhere to go.
    ShowMessage(FillText(t::kFolderUnusable, {downDir}));
    SetStatus("");
    EndStartEarly();
    return EStart::FolderUnusable;
  }
  m_runFolder = *folder;
  SetStatus(t::kPreparing);
  // Read only after the folder has proved usable, and on the caller's thread.
  std::vector<SRunDevice> devices = rows ? rows() : std::vector<SRunDevice>();
  const std::string runDir = m_runFolder.m_strRunDir;
  // Holds its own copy of the path, so it does not reach into m_runFolder when it is called.
  Launch(std::move(devices), [runDir](const std::string& ip, std::shared_ptr<CDeviceInfo> device) {
    return CDownTask(ip, 0, runDir, "", std::move(device));
  });
  return EStart::Started;
}

bool CLogDownEngine::EnsureListener() {
  // Held through the check, the start and the pause: a second worker waits here and then finds the
  // listener running, instead of starting it again.
  std::lock_guard hold(m_listenerStartLock);
  if (m_listener.IsListening()) return true;
  m_listener.Start();
  Clock().Pause(Millis(1000));
  return m_listener.IsListening();
}

int CLogDownEngine::Work(std::string& out, CDownTask& task) { return DownloadTask(task, this, out); }

void CLogDownEngine::AllConnectionsFailed(const std::vector<SFailDeviceInfo>& failed) {
  // Without any failed device the header alone would stand in the log, so nothing is added.
  if (!failed.empty()) AppendLog(FailedListText(failed));
}

void CLogDownEngine::ConnectionsDone() {
  AppendLog(t::kWorking);
  if (!m_setup.pathConfig.empty() &&
      !tessaly::WriteIniString(m_setup.pathConfig, "NEWLOGPATH", "path", m_runFolder.m_strLogDir, m_setup.fileCodePage))
    AppendLog(FillText(t::kLastLogDirNotSaved, {m_setup.pathConfig}));
  m_view.RecordLastLogDir(m_runFolder.m_strLogDir);
  // Before any worker, so that the workers never start listeners side by side.
  for (const CDownTask& task : Tasks()) {
    if (task.m_pDevice && task.m_pDevice->GetDeviceType() == kDeviceTypeQvx) {
      EnsureListener();
      break;
    }
  }
}

// So that a long run is seen to go on: the bar stands at the share of the devices done.
void CLogDownEngine::DevicesDone(int done, int tried) {
  if (tried > 0) m_view.SetProgress(static_cast<int>(static_cast<long long>(done) * kDownProgressFull / tried));
}

int DownloadTask(CDownTask& task, CLogDownEngine* page, std::string& error) {
  auto fail = [&task] {
    task.m_nStatus = -1;
    return -1;
  };
  if (!page || !task.m_pDevice) {
    error = t::kParameterError;
    return fail();
  }
  // Held for the whole task, so that the listener found here serves each controller in turn.
  CListenerHold hold;
  if (task.m_pDevice->GetDeviceType() == kDeviceTypeQvx && !page->EnsureListener()) {
    error = FillText(t::kListenFailed, {page->ListenError()});
    return fail();
  }
  CDeviceInfo* controllers[] = {task.m_pDevice.get(), task.m_pDevice->m_pPeer.get()};
  for (CDeviceInfo* c : controllers) {
    if (!c) continue;
    if (!ArchiveName(c->m_strIp)) {
      error = FillText(t::kUnsafeArchiveName, {c->m_strIp});
      return fail();
    }
    if (c->DownloadLog(task.m_strDir, "", error) != 0) return fail();
    page->Clock().Pause(Millis(5000));
  }
  task.m_nStatus = 1;
  return 0;
}
