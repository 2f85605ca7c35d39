// New-product detection: every operation runs on the caller's (the UI) thread and holds no lock
// across a device request.
#include <chrono>

#include "common/fill_text.h"
#include "pages/detect_result.h"
#include "pages/dev_scan_engine.h"
#include "pages/scan_texts.h"

namespace {

namespace t = scan_texts;

long long CalendarSeconds(const SScanOptions& options) {
  if (options.calendarSeconds) return options.calendarSeconds();
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool CDevScanEngine::IsDetecting() const {
  std::lock_guard hold(m_detectLock);
  return m_bDetecting;
}

std::vector<CScanTask> CDevScanEngine::DetectTasks() const {
  std::lock_guard hold(m_detectLock);
  return m_arrDetectTask;
}

int CDevScanEngine::DetectSelected() const {
  std::lock_guard hold(m_detectLock);
  return m_nDetectSelected;
}

int CDevScanEngine::DetectFailed() const {
  std::lock_guard hold(m_detectLock);
  return m_nDetectFailed;
}

// Callers must not hold m_detectLock, which is taken here and is not recursive. The view hears
// only of real changes and is called under the lock, so DetectStateChanged must not wait on a
// method that takes it.
void CDevScanEngine::SetDetecting(bool on) {
  std::lock_guard hold(m_detectLock);
  if (m_bDetecting == on) return;
  m_bDetecting = on;
  m_scanView.DetectStateChanged(on);
}

// After a start, status 0 marks a task that has neither failed nor been stopped; reaching 100
// percent does not change it.
bool CDevScanEngine::AnyDetectRunningLocked() const {
  for (const CScanTask& task : m_arrDetectTask) {
    if (task.m_nStatus == 0) return true;
  }
  return false;
}

// Only the device pointers are handed over; the task records stay listed, so a task's device must
// be checked before use.
void CDevScanEngine::EndDetectRunLocked() {
  for (CScanTask& task : m_arrDetectTask) EndDeviceLater(std::move(task.m_pDevice), true);
}

void CDevScanEngine::EndDetectDevices() {
  std::lock_guard hold(m_detectLock);
  EndDetectRunLocked();
}

bool CDevScanEngine::DetectListedLocked(const std::string& ip) const { return TasksHoldIp(m_arrDetectTask, ip); }

// Works in three steps: clear the last run, log in to the rows, then send the start request to the
// devices that got in. Started leaves m_bDetecting on until a query or a stop clears it; the
// failing ends after the logins switch it off here.
CDevScanEngine::EDetectStart CDevScanEngine::StartDetect(const std::string& type,
                                                         const std::vector<SRunDevice>& rows) {
  {
    std::lock_guard hold(m_detectLock);
    if (m_bDetecting) return EDetectStart::Refused;
    // The last run's tasks go, and with them their devices' sessions.
    EndDetectRunLocked();
    m_arrDetectTask.clear();
    m_nDetectSelected = 0;
    m_nDetectFailed = 0;
  }
  ClearLog();
  SetStatus(t::kDetectPreparing);
  SetDetecting(true);

  for (const SRunDevice& row : rows) {
    {
      std::lock_guard hold(m_detectLock);
      // Only rows that became tasks are skipped as duplicates. An address listed twice is logged
      // in to once when the first login works; when both logins fail, it counts as 2 selected and
      // 2 failed.
      if (DetectListedLocked(row.m_strIp)) continue;
    }
    std::string error;
    std::unique_ptr<CDeviceInfo> device =
        m_connectDetect ? m_connectDetect(row.m_strIp, row.m_strUser, row.m_strPassword, row.m_nPort, error) : nullptr;
    const bool sdk = device && device->GetDeviceType() == kDeviceTypeSdk;
    std::lock_guard hold(m_detectLock);
    if (sdk) {
      m_arrDetectTask.emplace_back(row.m_strIp, 0, "", "", std::shared_ptr<CDeviceInfo>(std::move(device)));
    } else {
      ++m_nDetectFailed;
      // A device of another kind takes no part, so it need not stay logged in.
      EndDeviceLater(std::shared_ptr<CDeviceInfo>(std::move(device)), true);
    }
    // Counts tasks and failures alike, so selected equals failed exactly when no task was made: 3
    // rows with 1 failure go on with 2 tasks.
    ++m_nDetectSelected;
  }

  const char* box = nullptr;
  {
    std::lock_guard hold(m_detectLock);
    if (m_nDetectSelected == 0) box = t::kDetectNoDevice;
    else if (m_nDetectSelected == m_nDetectFailed) box = t::kAllFailed;
  }
  if (box) {
    ShowMessage(box);
    SetStatus("");
    SetDetecting(false);
    return m_nDetectSelected == 0 ? EDetectStart::NoDevice : EDetectStart::AllFailed;
  }

  SetStatus(t::kDetectStarting);
  int started = 0;
  // The requests run on this copy without the lock, and results go back by index. That holds as
  // long as the list changes only in StartDetect, on the same thread.
  const std::vector<CScanTask> tasks = DetectTasks();
  for (size_t i = 0; i < tasks.size(); ++i) {
    // The id is the time's last three digits, 0 to 999: 1700000123 gives 123. Devices started in
    // the same second get the same id, but later requests send it only to the task's own device.
    const int id = static_cast<int>(CalendarSeconds(m_options) % 1000);
    const std::string body = FormatDetectBody(id, type, m_options.schemaHost);
    std::string error;
    const bool ok = tasks[i].m_pDevice->XmlRequest(t::kDetectPut, body.c_str(), nullptr, error);
    std::lock_guard hold(m_detectLock);
    CScanTask& task = m_arrDetectTask[i];
    if (ok) {
      task.m_strPackageName = std::to_string(id);
      task.m_nStatus = 0;
      ++started;
    } else {
      task.m_nStatus = -1;  // the start's error text is not shown
    }
  }
  if (started == 0) {
    SetStatus(t::kDetectStartFailed);
    SetDetecting(false);
    std::lock_guard hold(m_detectLock);
    EndDetectRunLocked();
    return EDetectStart::NoneStarted;
  }
  return EDetectStart::Started;
}

void CDevScanEngine::QueryDetectProgress() {
  int answered = 0;
  long long sum = 0;
  ClearLog();
  const std::vector<CScanTask> tasks = DetectTasks();
  for (size_t i = 0; i < tasks.size(); ++i) {
    const CScanTask& task = tasks[i];
    if (task.m_nStatus != 0 || !task.m_pDevice) continue;
    const std::string request = FillText(t::kDetectResult, {task.m_strPackageName});
    std::string reply;
    std::string error;
    if (!task.m_pDevice->XmlRequest(request.c_str(), nullptr, &reply, error)) {
      AppendLogTo(kScanLogControl, task.m_strIp + error);
      {
        std::lock_guard hold(m_detectLock);
        m_arrDetectTask[i].m_nStatus = -1;
      }
      SetStatus(t::kDetectFailed);
      SetDetecting(false);
      continue;
    }
    const bool cut = reply.size() >= CDeviceInfo::kXmlReplyMax;
    const SDetectReading reading = ReadDetectResult(task.m_strIp, reply.c_str(), cut);
    ++answered;
    sum += reading.progress;
    AppendLogTo(kScanLogControl, reading.line);
  }
  // Failed requests are left out of the average. The division drops the fraction, so readings of
  // 100 and 99 give 199 / 2 = 99 and the run is not yet done.
  if (answered > 0 && sum / answered == 100) {
    SetStatus(t::kDetectDone);
    SetDetecting(false);
  }
  std::lock_guard hold(m_detectLock);
  // Looks at the live list, since the copy lacks the failures just recorded. The devices end once
  // no task is left at 0.
  if (!tasks.empty() && !AnyDetectRunningLocked()) EndDetectRunLocked();
}

// A deleted task is stopped: later queries leave it alone.
void CDevScanEngine::StopDetect() {
  const std::vector<CScanTask> tasks = DetectTasks();
  for (size_t i = 0; i < tasks.size(); ++i) {
    const CScanTask& task = tasks[i];
    if (task.m_nStatus != 0 || !task.m_pDevice) continue;
    const std::string request = FillText(t::kDetectDelete, {task.m_strPackageName});
    std::string reply;
    std::string error;
    const bool ok = task.m_pDevice->XmlRequest(request.c_str(), nullptr, &reply, error);
    if (ok) {
      SetTextOn(kScanLogControl, "");
    } else {
      AppendLogTo(kScanLogControl, task.m_strIp + error);
    }
    {
      std::lock_guard hold(m_detectLock);
      // Both values are nonzero, so after the loop no task handled here counts as running and the
      // devices can be ended.
      m_arrDetectTask[i].m_nStatus = ok ? 1 : -1;
    }
    SetDetecting(false);
  }
  std::lock_guard hold(m_detectLock);
  if (!tasks.empty() && !AnyDetectRunningLocked()) EndDetectRunLocked();
}
