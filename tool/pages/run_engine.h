// The run pattern of the upgrade and download pages: log in to the checked devices, split the
// tasks over at most five workers started 2 s apart, and let the last worker write the summary.
//
// How a page uses it:
//   class CMyEngine final : public CRunEngine<CMyTask> {
//    public:
//     CMyEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock)
//         : CRunEngine(view, std::move(connect), clock, MyRunTexts()) {}
//     ~CMyEngine() override { WaitForRun(); }  // the workers call Work on this object
//     bool StartMine(const std::function<std::vector<SRunDevice>()>& rows) {  // UI thread
//       if (!BeginRun()) return false;         // a run still works
//       if (!MyChecksPass()) { ShowMessage(kMyBox); SetStatus(""); EndStartEarly(); return false; }
//       SetStatus(kMyPreparing);
//       Launch(rows(), [data = m_data](const std::string& ip, std::shared_ptr<CDeviceInfo> device) {
//         return CMyTask(ip, 0, data, std::move(device));
//       });
//       return true;
//     }
//    protected:
//     // Worker thread: one device's work; 0 done, else out holds the lines to log. The engine
//     // ends a task the work leaves pending by the result, logs its start line and logs it out.
//     int Work(std::string& out, CMyTask& task) override;
//   };
//
// TTask carries m_strIp, m_nStatus (0 pending, 1 done, -1 failed) and m_pDevice (shared_ptr).
//
// A page whose run is one worker over all its tasks (the scan) calls LaunchSingle instead of
// Launch and overrides WorkAll: the starter thread logs in and then works the whole run there;
// no start pauses, no per-task start line or logout; the summary follows unless WorkAll says no.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/parallel_ender.h"
#include "pages/output_pane.h"
#include "pages/run_types.h"
#include "pages/run_view.h"

// The texts and controls of one page's run.
struct SRunTexts {
  int logControl = 0;
  int statusControl = 0;
  int startControl = 0;       // takes the start lines; 0: the log control
  std::string startWord;      // after the IP of each device's start line
  std::string summaryHeader;
  std::string successWord;
  std::string failureWord;
  std::string failedHeader;   // the login-failure list
  std::string noDeviceBox;
  std::string allFailedBox;
  std::string workingStatus;  // shown once the logins are done
  int summaryControl = 0;     // the control that shows the summary; 0: the log control
};

// Where a run is: Idle until a start is accepted; Starting while the starter logs in and starts
// the workers (or the page's checks end the start); Running once every worker is started;
// Summarising while the one summary of the run is written; then Idle again.
enum class ERunState { Idle, Starting, Running, Summarising };

template <class TTask>
class CRunEngine {
 public:
  CRunEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock, SRunTexts texts)
      : m_view(view), m_connect(std::move(connect)), m_clock(clock), m_texts(std::move(texts)), m_pane(view) {}
  virtual ~CRunEngine() {
    WaitForRun();
    std::lock_guard lock(m_runLock);
    RetireTasksLocked();
  }
  CRunEngine(const CRunEngine&) = delete;
  CRunEngine& operator=(const CRunEngine&) = delete;

  ERunState State() const {
    std::lock_guard lock(m_runLock);
    return m_state;
  }
  // True from an accepted start until its run is over (summary written, starter ended).
  bool IsBusy() const { return State() != ERunState::Idle; }

  // True when the IP is taken by a task of the current run, as task, device or peer.
  bool IsDeviceQueued(const std::string& ip) const {
    std::lock_guard lock(m_runLock);
    return QueuedLocked(ip);
  }

  // Joins the starter and the workers of the last run (UI thread, or shutdown).
  void WaitForRun() {
    if (m_starter.joinable()) m_starter.join();
    for (std::thread& worker : m_workers) {
      if (worker.joinable()) worker.join();
    }
    m_workers.clear();
  }

  // Closing: false while a run works. Otherwise the last run's device objects end away from
  // this thread, in parallel; true once they all have, waiting at most until deadline.
  bool EndDevicesBy(tessaly::CParallelEnder::Deadline deadline) {
    if (IsBusy()) return false;
    WaitForRun();
    {
      std::lock_guard lock(m_runLock);
      RetireTasksLocked();
    }
    return m_ender.WaitEndedUntil(deadline);
  }

  std::vector<TTask> Tasks() const {
    std::lock_guard lock(m_runLock);
    return m_arrTasks;
  }
  std::vector<SFailDeviceInfo> Failed() const {
    std::lock_guard lock(m_runLock);
    return m_arrFailed;
  }
  int Tried() const {
    std::lock_guard lock(m_runLock);
    return m_nTried;
  }
  int FailedCount() const {
    std::lock_guard lock(m_runLock);
    return m_nFailed;
  }
  std::string Log() const {
    std::lock_guard lock(m_runLock);
    return m_pane.Log();
  }
  int SummariesWritten() const {
    std::lock_guard lock(m_runLock);
    return m_nSummaries;
  }
  tessaly::IClock& Clock() const { return m_clock; }
  const SRunTexts& Texts() const { return m_texts; }

  void AppendLog(const std::string& text) {
    std::lock_guard lock(m_runLock);
    m_pane.AppendText(m_texts.logControl, text);
  }
  void SetStatus(const std::string& text) {
    std::lock_guard lock(m_runLock);
    m_pane.SetText(m_texts.statusControl, text);
  }
  // The page's one log text, shown whole in the control given.
  void AppendLogTo(int controlId, const std::string& text) {
    std::lock_guard lock(m_runLock);
    m_pane.AppendText(controlId, text);
  }
  // The text alone in the control given; the log text stays.
  void SetTextOn(int controlId, const std::string& text) {
    std::lock_guard lock(m_runLock);
    m_pane.SetText(controlId, text);
  }
  void ClearLog() {
    std::lock_guard lock(m_runLock);
    m_pane.ClearLog(m_texts.logControl);
  }
  void ShowMessage(const std::string& text) { m_view.ShowMessage(text); }

 protected:
  using TaskMaker = std::function<TTask(const std::string& ip, std::shared_ptr<CDeviceInfo> device)>;

  // The per-device work: 0 done; otherwise out holds the lines to log.
  virtual int Work(std::string& out, TTask& task) = 0;

  // Under the run lock: the summary's list of failed logins, one device a line. Some of the
  // factory's reasons end their line and some do not; each is shown as it came.
  std::string FailedListText(const std::vector<SFailDeviceInfo>& failed) const {
    std::string text = m_texts.failedHeader;
    for (const SFailDeviceInfo& f : failed) {
      text += f.m_strIp + f.m_strReason;
      if (f.m_strReason.empty() || (f.m_strReason.back() != '\n' && f.m_strReason.back() != '\r')) text += "\r\n";
    }
    return text;
  }
  // Starter thread, after the box of a start whose every login failed.
  virtual void AllConnectionsFailed(const std::vector<SFailDeviceInfo>&) {}
  // Starter thread, once the logins are done and the workers are to start.
  virtual void ConnectionsDone() { SetStatus(m_texts.workingStatus); }
  // Under the run lock, each time a device of the run is done with: of the devices tried,
  // done counts the failed logins and the tasks ended, so it reaches tried at the run's end.
  virtual void DevicesDone(int /*done*/, int /*tried*/) {}

  // UI thread: Idle -> Starting with the run state cleared; false (refused) in any other state.
  bool BeginRun() {
    {
      std::lock_guard lock(m_runLock);
      if (m_state != ERunState::Idle) return false;
      SetStateLocked(ERunState::Starting);
    }
    WaitForRun();  // the last run's threads have done their work; what is left of them ends at once
    std::lock_guard lock(m_runLock);
    m_pane.ClearLog(m_texts.logControl);
    RetireTasksLocked();
    m_arrFailed.clear();
    m_nTried = 0;
    m_nFailed = 0;
    return true;
  }

  // Starting -> Idle: the page's checks ended the start before any login.
  void EndStartEarly() {
    std::lock_guard lock(m_runLock);
    SetStateLocked(ERunState::Idle);
  }

  // UI thread, in Starting: the logins, the pauses and the thread starts run on a starter thread
  // in their order, so the window stays responsive meanwhile.
  void Launch(std::vector<SRunDevice> rows, TaskMaker make) { LaunchStarter(std::move(rows), std::move(make), false); }
  void LaunchSingle(std::vector<SRunDevice> rows, TaskMaker make) {
    LaunchStarter(std::move(rows), std::move(make), true);
  }

  // Worker thread, for LaunchSingle: the whole run's work. False ends the run without a summary.
  virtual bool WorkAll() { return true; }

  int TaskCount() const {
    std::lock_guard lock(m_runLock);
    return static_cast<int>(m_arrTasks.size());
  }
  TTask TaskCopy(int index) const {
    std::lock_guard lock(m_runLock);
    return m_arrTasks[static_cast<size_t>(index)];
  }
  void SetTaskStatus(int index, int status) {
    std::lock_guard lock(m_runLock);
    TaskAt(index).m_nStatus = status;
  }
  // Ends a device object (and the session it holds) on the ender's threads.
  void EndDeviceLater(std::shared_ptr<CDeviceInfo> device, bool logout) {
    if (!device) return;
    m_ender.Run([device = std::move(device), logout]() mutable {
      std::string ignored;
      if (logout) device->Logout(ignored);
      device.reset();
    });
  }

 private:
  void LaunchStarter(std::vector<SRunDevice> rows, TaskMaker make, bool single) {
    try {
      m_starter = std::thread([this, rows = std::move(rows), make = std::move(make), single] {
        if (single) StartSingleRun(rows, make);
        else StartRun(rows, make);
      });
    } catch (const std::system_error&) {
      EndStartEarly();
    }
  }

  // Starter thread, which is the run's one worker.
  void StartSingleRun(const std::vector<SRunDevice>& rows, const TaskMaker& make) {
    ConnectRows(rows, make);
    if (!AnyConnected()) return;
    ConnectionsDone();
    {
      std::lock_guard lock(m_runLock);
      SetStateLocked(ERunState::Running);
    }
    const bool summarise = WorkAll();
    std::lock_guard lock(m_runLock);
    if (summarise) SummariseIfDoneLocked();
    // No summary (refused, or a task left pending): the run still ends.
    if (m_state == ERunState::Running) SetStateLocked(ERunState::Idle);
  }

  // Starter thread.
  void StartRun(const std::vector<SRunDevice>& rows, const TaskMaker& make) {
    ConnectRows(rows, make);
    if (!AnyConnected()) return;
    ConnectionsDone();
    m_clock.Pause(tessaly::Millis(1000));
    StartWorkers();
    std::lock_guard lock(m_runLock);
    SetStateLocked(ERunState::Running);
    SummariseIfDoneLocked();  // the workers may all have ended during the last pause
  }

  // One login per row not yet queued, in row order; each gives a task or a failure record.
  void ConnectRows(const std::vector<SRunDevice>& rows, const TaskMaker& make) {
    for (const SRunDevice& row : rows) {
      if (IsDeviceQueued(row.m_strIp)) continue;
      std::string err;
      std::unique_ptr<CDeviceInfo> device =
          m_connect ? m_connect(row.m_strIp, row.m_strUser, row.m_strPassword, row.m_nPort, err) : nullptr;
      std::lock_guard lock(m_runLock);
      if (device) {
        m_arrTasks.push_back(make(row.m_strIp, std::shared_ptr<CDeviceInfo>(std::move(device))));
      } else {
        m_arrFailed.emplace_back(row.m_strIp, err, 0);
        ++m_nFailed;
      }
      ++m_nTried;
    }
  }

  // With no device tried, or every login failed, the page's box ends the start (no summary).
  bool AnyConnected() {
    std::string box;
    std::vector<SFailDeviceInfo> failed;
    {
      std::lock_guard lock(m_runLock);
      if (m_nTried == 0) box = m_texts.noDeviceBox;
      else if (m_nTried == m_nFailed) box = m_texts.allFailedBox;
      if (box.empty()) return true;
      if (m_nTried > 0) TellDevicesDoneLocked();  // every device tried is done: failed to log in
      failed = m_arrFailed;
    }
    m_view.ShowMessage(box);
    if (!failed.empty()) AllConnectionsFailed(failed);
    SetStatus("");
    EndStartEarly();
    return false;
  }

  void StartWorkers() {
    int start = 0;
    for (int size : SliceSizes(TaskCount())) {
      const SWorkerSlice<CRunEngine> slice{start, size, this};
      try {
        m_workers.emplace_back([slice] { slice.m_pPage->Worker(slice); });
      } catch (const std::system_error&) {
        FailSlice(slice);
      }
      m_clock.Pause(tessaly::Millis(2000));
      start += size;
    }
  }

  // Without its thread the slice fails as a whole, so the summary still comes.
  void FailSlice(const SWorkerSlice<CRunEngine>& slice) {
    std::lock_guard lock(m_runLock);
    for (int i = slice.m_nFirst; i < slice.m_nFirst + slice.m_nCount; ++i) TaskAt(i).m_nStatus = -1;
    TellDevicesDoneLocked();
  }

  void TellDevicesDoneLocked() {
    int done = m_nFailed;
    for (const TTask& task : m_arrTasks) done += task.m_nStatus != 0 ? 1 : 0;
    DevicesDone(done, m_nTried);
  }

  int Worker(SWorkerSlice<CRunEngine> slice) {
    for (int i = slice.m_nFirst; i < slice.m_nFirst + slice.m_nCount; ++i) WorkOn(i);
    std::lock_guard lock(m_runLock);
    SummariseIfDoneLocked();
    return 0;
  }

  // A task and its device are this worker's alone; only the status goes back under the lock.
  void WorkOn(int index) {
    TTask task;
    {
      std::lock_guard lock(m_runLock);
      task = TaskAt(index);
    }
    {
      std::lock_guard lock(m_runLock);
      m_pane.AppendText(m_texts.startControl ? m_texts.startControl : m_texts.logControl,
                        "[INFO] " + task.m_strIp + m_texts.startWord);
    }
    std::string out;
    const int result = Work(out, task);
    if (result != 0) AppendLog(out);
    std::string ignored;
    if (task.m_pDevice) task.m_pDevice->Logout(ignored);
    // A task is never left pending, or no summary would ever come.
    if (task.m_nStatus == 0) task.m_nStatus = result == 0 ? 1 : -1;
    std::lock_guard lock(m_runLock);
    TaskAt(index).m_nStatus = task.m_nStatus;
    TellDevicesDoneLocked();
  }

  // Decided once, under the one lock hold, by whoever finds the run Running with no task
  // pending: that one writes the summary and ends the run.
  void SummariseIfDoneLocked() {
    if (m_state != ERunState::Running) return;
    for (const TTask& task : m_arrTasks) {
      if (task.m_nStatus == 0) return;
    }
    SetStateLocked(ERunState::Summarising);
    ++m_nSummaries;
    std::string text = m_texts.summaryHeader;
    for (const TTask& task : m_arrTasks) {
      if (task.m_nStatus == 1) text += task.m_strIp + m_texts.successWord;
      if (task.m_nStatus == -1) text += task.m_strIp + m_texts.failureWord;
    }
    const int control = m_texts.summaryControl != 0 ? m_texts.summaryControl : m_texts.logControl;
    m_pane.AppendText(control, text);
    if (!m_arrFailed.empty()) m_pane.AppendText(control, FailedListText(m_arrFailed));
    SetStateLocked(ERunState::Idle);
  }

  // Told under the lock, so that the window hears run ends and starts in their order.
  void SetStateLocked(ERunState next) {
    const bool wasBusy = m_state != ERunState::Idle;
    m_state = next;
    const bool busy = next != ERunState::Idle;
    if (busy != wasBusy) m_view.RunStateChanged(busy);
  }

  // The tasks' device objects may log out as they go, so they end on the ender's threads.
  void RetireTasksLocked() {
    for (TTask& task : m_arrTasks) {
      if (task.m_pDevice) m_ender.Run([device = std::move(task.m_pDevice)]() mutable { device.reset(); });
    }
    m_arrTasks.clear();
  }

  TTask& TaskAt(int index) { return m_arrTasks[static_cast<size_t>(index)]; }

  bool QueuedLocked(const std::string& ip) const { return TasksHoldIp(m_arrTasks, ip); }

  IRunView& m_view;
  DeviceConnector m_connect;
  tessaly::IClock& m_clock;
  const SRunTexts m_texts;

  // Owns the device objects of runs past until they have ended; destroyed last, after waiting
  // a bounded time for them.
  tessaly::CParallelEnder m_ender;

  // Guards the pane's log, the tasks and failures with the counts, and the run state.
  mutable std::mutex m_runLock;
  COutputPane m_pane;
  std::vector<TTask> m_arrTasks;
  std::vector<SFailDeviceInfo> m_arrFailed;
  int m_nTried = 0;
  int m_nFailed = 0;
  ERunState m_state = ERunState::Idle;
  int m_nSummaries = 0;

  std::thread m_starter;               // UI thread only
  std::vector<std::thread> m_workers;  // filled by the starter; joined once it has ended
};
