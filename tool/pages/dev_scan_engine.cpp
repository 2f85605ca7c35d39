#include "pages/dev_scan_engine.h"

#include "common/dir_list.h"
#include "common/fill_text.h"
#include "common/packages.h"
#include "pages/scan_texts.h"
#include "pages/upgrade_steps.h"

namespace {

namespace t = scan_texts;

}  // namespace

SRunTexts ScanRunTexts() {
  SRunTexts texts;
  texts.logControl = kScanLogControl;
  texts.statusControl = kScanStatusControl;
  texts.summaryControl = kScanStatusControl;
  texts.summaryHeader = t::kSummaryHeader;
  texts.successWord = t::kSummaryDone;
  texts.failureWord = t::kSummaryFailed;
  texts.failedHeader = t::kLoginFailedHeader;
  texts.noDeviceBox = t::kScanNoDevice;
  texts.allFailedBox = t::kAllFailed;
  texts.workingStatus = t::kScanStarting;
  return texts;
}

// Member order matters: the base gets its copy of connect before it is moved, and m_options is
// declared ahead of the package path that reads it.
CDevScanEngine::CDevScanEngine(IScanView& view, DeviceConnector connect, tessaly::IClock& clock,
                               SScanOptions options)
    : CRunEngine(view, connect, clock, ScanRunTexts()),
      m_scanView(view),
      m_connectDetect(std::move(connect)),
      m_options(std::move(options)),
      m_strScanPackagePath(m_options.packageFolder + tessaly::ScanPackageName()),
      m_strScanPackageName(tessaly::ScanPackageName()) {}

// The scan worker calls WorkAll on this object: it ends before the object goes.
CDevScanEngine::~CDevScanEngine() {
  WaitForRun();
  EndDetectDevices();
}

bool CDevScanEngine::StartScan(const std::function<std::vector<SRunDevice>()>& rows) {
  // The claim comes first, so a refused start reads no rows and changes no status text.
  if (!BeginRun()) return false;
  m_nRemainSeconds = 0;
  SetStatus(t::kScanPreparing);
  const std::string path = m_strScanPackagePath;
  const std::string name = m_strScanPackageName;
  LaunchSingle(rows ? rows() : std::vector<SRunDevice>(),
               [path, name](const std::string& ip, std::shared_ptr<CDeviceInfo> device) {
                 return CScanTask(ip, 0, path, name, std::move(device));
               });
  return true;
}

// The scan worker: every task's upload in list order, then the countdown, then the summary.
bool CDevScanEngine::WorkAll() {
  m_nRemainSeconds = m_nScanMinutes * 60;
  if (!tessaly::IsRegularFile(m_strScanPackagePath)) {
    AppendLogTo(kScanLogControl, t::kScanPackageGone);
    LogOutScanDevices();
    return false;
  }
  const int count = TaskCount();
  for (int i = 0; i < count; ++i) {
    CScanTask task = TaskCopy(i);
    SetStatus(task.m_strIp + t::kScanDeviceStart);
    std::string text;
    if (UploadScanPackage(task, text) != 0) AppendLogTo(kScanStatusControl, text);
    SetTaskStatus(i, task.m_nStatus);
  }
  // The scan runs on the devices meanwhile; the countdown only waits it out.
  while (m_nRemainSeconds > 0) {
    const int left = --m_nRemainSeconds;
    SetStatus(FillText(t::kCountdown, {std::to_string(left)}));
    Clock().Pause(tessaly::Millis(998));
  }
  LogOutScanDevices();
  return true;
}

// Each controller in turn, the device and then its peer; the first failure ends the task.
int CDevScanEngine::UploadScanPackage(CScanTask& task, std::string& text) {
  CDeviceInfo* device = task.m_pDevice.get();
  for (CDeviceInfo* controller : {device, device ? device->m_pPeer.get() : nullptr}) {
    if (!controller) continue;
    const std::string& controllerIp = ControllerIp(task.m_strIp, *device, *controller);
    const std::string path = m_options.packageFolder + tessaly::ScanPackageName();
    if (!tessaly::IsRegularFile(path)) {
      task.m_nStatus = -1;
      text = FillText(t::kPackageMissing, {controllerIp, m_strScanPackageName});
      return -2;
    }
    if (controller->Upgrade(m_strScanPackageName, path, text) != 0) {
      task.m_nStatus = -1;
      text = FillText(t::kUploadFailed, {controllerIp, m_strScanPackageName});
      return -3;
    }
    Clock().Pause(tessaly::Millis(3000));
  }
  task.m_nStatus = device ? 1 : -1;
  return device ? 0 : -3;
}

// The run is over for every device, whatever its upload did.
void CDevScanEngine::LogOutScanDevices() {
  const int count = TaskCount();
  for (int i = 0; i < count; ++i) {
    const CScanTask task = TaskCopy(i);
    if (!task.m_pDevice) continue;
    std::string ignored;
    task.m_pDevice->Logout(ignored);
    if (task.m_pDevice->m_pPeer) task.m_pDevice->m_pPeer->Logout(ignored);
  }
}

int CDevScanEngine::Work(std::string&, CScanTask&) { return 0; }  // the scan works in WorkAll
