// The scan and detection page's work: the scan package to every controller of the checked
// devices with the scan's countdown (one worker), and new-product detection through the
// devices' XML API (start, progress query and stop, each on the caller's thread).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/run_engine.h"
#include "pages/scan_task.h"
#include "res/ids.h"

inline constexpr int kScanLogControl = res::IDC_SCAN_LOG;
inline constexpr int kScanStatusControl = res::IDC_SCAN_STATUS;

// The page's window as the engine sees it: the run view, and the two detection start buttons.
class IScanView : public IRunView {
 public:
  // True while a detection run keeps its start buttons off.
  virtual void DetectStateChanged(bool running) = 0;
};

struct SScanOptions {
  std::string packageFolder;  // holds the scan package; ends with a separator
  std::string schemaHost;     // the host part of the detection body's schema namespace
  // Calendar seconds since 1970 (UTC); the detection task ids are taken from it.
  std::function<long long()> calendarSeconds;
};

class CDevScanEngine final : public CRunEngine<CScanTask> {
 public:
  CDevScanEngine(IScanView& view, DeviceConnector connect, tessaly::IClock& clock, SScanOptions options);
  ~CDevScanEngine() override;

  // --- The scan ---
  void SetScanMinutes(int minutes) { m_nScanMinutes = minutes; }
  int ScanMinutes() const { return m_nScanMinutes; }
  int RemainSeconds() const { return m_nRemainSeconds; }
  const std::string& ScanPackagePath() const { return m_strScanPackagePath; }
  const std::string& ScanPackageName() const { return m_strScanPackageName; }
  // UI thread: false, and nothing done, while the last scan still works.
  bool StartScan(const std::function<std::vector<SRunDevice>()>& rows);

  // --- New-product detection (UI thread) ---
  enum class EDetectStart { Refused, NoDevice, AllFailed, NoneStarted, Started };
  // type: "total" or "simple". Refused while the last detection run keeps its buttons off.
  EDetectStart StartDetect(const std::string& type, const std::vector<SRunDevice>& rows);
  void QueryDetectProgress();
  void StopDetect();
  bool IsDetecting() const;
  std::vector<CScanTask> DetectTasks() const;
  int DetectSelected() const;
  int DetectFailed() const;
  // Closing: the detection run's devices end with the scan's (EndDevicesBy).
  void EndDetectDevices();

 protected:
  bool WorkAll() override;
  int Work(std::string& out, CScanTask& task) override;

 private:
  int UploadScanPackage(CScanTask& task, std::string& text);
  void LogOutScanDevices();

  void SetDetecting(bool on);
  bool AnyDetectRunningLocked() const;
  // The run is over: its devices log out and end away from this thread.
  void EndDetectRunLocked();
  bool DetectListedLocked(const std::string& ip) const;

  IScanView& m_scanView;
  const DeviceConnector m_connectDetect;
  const SScanOptions m_options;
  const std::string m_strScanPackagePath;
  const std::string m_strScanPackageName;
  std::atomic<int> m_nScanMinutes{15};
  std::atomic<int> m_nRemainSeconds{0};  // written by the scan worker

  // Guards the detection run's records; the detection runs on the UI thread, but tests and
  // the closing window read them.
  mutable std::mutex m_detectLock;
  std::vector<CScanTask> m_arrDetectTask;
  int m_nDetectSelected = 0;
  int m_nDetectFailed = 0;
  bool m_bDetecting = false;  // the start buttons are off
};

// The scan run's texts and controls.
SRunTexts ScanRunTexts();
