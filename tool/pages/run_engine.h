// The run pattern of the upgrade and download pages: log in to the checked devices, split the
// tasks over at most five workers started 2 s apart, and let the last worker write the summary.
// A page derives from it with its task type and its per-device work.
//
// TTask carries m_strIp, m_nStatus (0 pending, 1 done, -1 failed) and m_pDevice (shared_ptr).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "pages/output_pane.h"
#include "pages/run_types.h"
#include "pages/run_view.h"

// The texts and controls of one page's run.
struct SRunTexts {
  int logControl = 0;
  int statusControl = 0;
  std::string startWord;      // after the IP of each device's start line
  std::string summaryHeader;
  std::string successWord;
  std::string failureWord;
  std::string failedHeader;   // the login-failure list
  std::string noDeviceBox;
  std::string allFailedBox;
  std::string workingStatus;  // shown once the logins are done
};

template <class TTask>
class CRunEngine {
 public:
  CRunEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock, SRunTexts texts)
      : m_view(view), m_connect(std::move(connect)), m_clock(clock), m_texts(std::move(texts)), m_pane(view) {}
  virtual ~CRunEngine() { WaitForRun(); }
  CRunEngine(const CRunEngine&) = delete;
  CRunEngine& operator=(const CRunEngine&) = delete;

  // True from the start of a run until its summary is written and its starter has ended.
  bool IsBusy() const {
    std::lock_guard lock(m_runLock);
    return m_bStarting || m_bAwaitingSummary;
  }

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
  void ShowMessage(const std::string& text) { m_view.ShowMessage(text); }

 protected:
  using TaskMaker = std::function<TTask(const std::string& ip, std::shared_ptr<CDeviceInfo> device)>;

  // The per-device work: 0 done; otherwise out holds the lines to log.
  virtual int Work(std::string& out, TTask& task) = 0;

  // UI thread: refuses while a run is going, else clears the run state and marks it starting.
  bool BeginRun() {
    std::vector<TTask> previous;
    {
      std::lock_guard lock(m_runLock);
      if (m_bStarting || m_bAwaitingSummary) return false;
      m_bStarting = true;
      m_view.RunStateChanged(true);
    }
    // The last run's threads have done their work; what is left of them ends at once.
    WaitForRun();
    {
      std::lock_guard lock(m_runLock);
      m_pane.ClearLog(m_texts.logControl);
      previous = std::move(m_arrTasks);
      m_arrTasks.clear();
      m_arrFailed.clear();
      m_nTried = 0;
      m_nFailed = 0;
      m_bSummaryWritten = false;
    }
    // Added to any a start that ended early left: a device object may end its session as it
    // goes, so none goes here on the UI thread.
    for (TTask& task : previous) m_previousTasks.push_back(std::move(task));
    return true;
  }

  // A start that ends before any login (a page check failed).
  void EndStartEarly() { StarterEnded(); }

  // UI thread: the logins, the pauses and the thread starts run on a starter thread in their
  // order, so the window stays responsive meanwhile.
  void Launch(std::vector<SRunDevice> rows, TaskMaker make) {
    auto previous = std::make_shared<std::vector<TTask>>(std::move(m_previousTasks));
    m_previousTasks.clear();
    try {
      m_starter = std::thread([this, rows = std::move(rows), make = std::move(make), previous]() mutable {
        previous->clear();  // the last run's device objects end their sessions here, not on the UI thread
        StartRun(rows, make);
      });
    } catch (const std::system_error&) {
      StarterEnded();
    }
  }

 private:
  bool QueuedLocked(const std::string& ip) const {
    for (const TTask& task : m_arrTasks) {
      if (task.m_strIp == ip) return true;
      const CDeviceInfo* device = task.m_pDevice.get();
      if (!device) continue;
      if (device->m_strIp == ip) return true;
      if (device->m_pPeer && device->m_pPeer->m_strIp == ip) return true;
    }
    return false;
  }

  void StartRun(const std::vector<SRunDevice>& rows, const TaskMaker& make) {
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
    int tried = 0, failed = 0, tasks = 0;
    {
      std::lock_guard lock(m_runLock);
      tried = m_nTried;
      failed = m_nFailed;
      tasks = static_cast<int>(m_arrTasks.size());
    }
    if (tried == 0 || tried == failed) {
      m_view.ShowMessage(tried == 0 ? m_texts.noDeviceBox : m_texts.allFailedBox);
      SetStatus("");
      StarterEnded();
      return;
    }
    SetStatus(m_texts.workingStatus);
    m_clock.Pause(tessaly::Millis(1000));
    {
      std::lock_guard lock(m_runLock);
      m_bAwaitingSummary = true;
    }
    int start = 0;
    for (int size : SliceSizes(tasks)) {
      SWorkerSlice<CRunEngine> slice{start, size, this};
      try {
        m_workers.emplace_back([slice] { slice.m_pPage->Worker(slice); });
      } catch (const std::system_error&) {
        // Without its thread the slice fails as a whole, so the summary still comes.
        std::lock_guard lock(m_runLock);
        for (int i = start; i < start + size; ++i) m_arrTasks[static_cast<size_t>(i)].m_nStatus = -1;
      }
      m_clock.Pause(tessaly::Millis(2000));
      start += size;
    }
    Summary();
    StarterEnded();
  }

  int Worker(SWorkerSlice<CRunEngine> slice) {
    for (int i = slice.m_nFirst; i < slice.m_nFirst + slice.m_nCount; ++i) {
      TTask task;
      {
        std::lock_guard lock(m_runLock);
        task = m_arrTasks[static_cast<size_t>(i)];
      }
      AppendLog("[INFO] " + task.m_strIp + m_texts.startWord);
      std::string out;
      const int result = Work(out, task);
      if (result != 0) AppendLog(out);
      std::string ignored;
      if (task.m_pDevice) task.m_pDevice->Logout(ignored);
      // A task is never left pending, or no summary would ever come.
      if (task.m_nStatus == 0) task.m_nStatus = result == 0 ? 1 : -1;
      std::lock_guard lock(m_runLock);
      m_arrTasks[static_cast<size_t>(i)].m_nStatus = task.m_nStatus;
    }
    Summary();
    return 0;
  }

  void Summary() {
    std::string text;
    std::string failedText;
    {
      std::lock_guard lock(m_runLock);
      if (m_bSummaryWritten) return;
      for (const TTask& task : m_arrTasks) {
        if (task.m_nStatus == 0) return;
      }
      m_bSummaryWritten = true;
      ++m_nSummaries;
      text = m_texts.summaryHeader;
      for (const TTask& task : m_arrTasks) {
        if (task.m_nStatus == 1) text += task.m_strIp + m_texts.successWord;
        if (task.m_nStatus == -1) text += task.m_strIp + m_texts.failureWord;
      }
      if (!m_arrFailed.empty()) {
        failedText = m_texts.failedHeader;
        for (const SFailDeviceInfo& f : m_arrFailed) failedText += f.m_strIp + f.m_strReason;
      }
      m_pane.AppendText(m_texts.logControl, text);
      if (!failedText.empty()) m_pane.AppendText(m_texts.logControl, failedText);
    }
    // Told under the lock, so that the window hears run ends and starts in their order.
    std::lock_guard lock(m_runLock);
    m_bAwaitingSummary = false;
    if (!m_bStarting) m_view.RunStateChanged(false);
  }

  void StarterEnded() {
    std::lock_guard lock(m_runLock);
    m_bStarting = false;
    if (!m_bAwaitingSummary) m_view.RunStateChanged(false);
  }

  IRunView& m_view;
  DeviceConnector m_connect;
  tessaly::IClock& m_clock;
  const SRunTexts m_texts;

  // Guards the pane's log, the tasks and failures with the counts, and the run's marks.
  mutable std::mutex m_runLock;
  COutputPane m_pane;
  std::vector<TTask> m_arrTasks;
  std::vector<SFailDeviceInfo> m_arrFailed;
  int m_nTried = 0;
  int m_nFailed = 0;
  bool m_bSummaryWritten = false;
  bool m_bStarting = false;
  bool m_bAwaitingSummary = false;
  int m_nSummaries = 0;

  // UI thread only, between runs.
  std::vector<TTask> m_previousTasks;
  std::thread m_starter;
  std::vector<std::thread> m_workers;  // filled by the starter; joined once it has ended
};
