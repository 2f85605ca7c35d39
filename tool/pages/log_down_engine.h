// The log-download run: every connected device, and then its peer, builds its maintenance-log
// archive and hands it over (pushed back to the listener, or through the vendor SDK) into one
// dated folder per run.
#pragma once

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/down_task.h"
#include "pages/log_folders.h"
#include "pages/log_listener.h"
#include "pages/run_engine.h"
#include "res/ids.h"

inline constexpr int kDownLogControl = res::IDC_DOWN_LOG;
inline constexpr int kDownStatusControl = res::IDC_DOWN_STATUS;
inline constexpr int kDownProgressFull = 1000;  // the progress bar's range is 0 to this

// What the download run asks of its window beyond the run's texts.
class ILogDownView : public IRunView {
 public:
  virtual void SetProgress(int position) = 0;
  // The dated folder of a run that got its devices, for the log-analysis page.
  virtual void RecordLastLogDir(const std::string& folder) = 0;
};

struct SLogDownSetup {
  std::string pathConfig;             // PATHCONFIG.INI, where [NEWLOGPATH] goes; empty: not written
  unsigned fileCodePage = 936;        // of that file
  std::function<std::time_t()> now;   // the wall clock that names the dated folder; empty: the system's
};

class CLogDownEngine final : public CRunEngine<CDownTask> {
 public:
  enum class EStart { Refused, FolderUnusable, Started };

  CLogDownEngine(ILogDownView& view, DeviceConnector connect, tessaly::IClock& clock, ILogListener& listener,
                 SLogDownSetup setup);
  ~CLogDownEngine() override;

  // UI thread. Refused while the last run still works; the rows are read only once the run's
  // folder can take the archives.
  EStart StartDownload(const std::string& downDir, const std::function<std::vector<SRunDevice>()>& rows);

  // Starts the listener when none runs and gives it a second; true when one runs. One start at
  // a time, so workers that find none together start one listener.
  bool EnsureListener();
  std::string ListenError() { return m_listener.ListenError(); }
  // UI thread: the download folder as it was when the current run started.
  const std::string& RunBaseDir() const { return m_strRunBaseDir; }

 protected:
  int Work(std::string& out, CDownTask& task) override;
  void AllConnectionsFailed(const std::vector<SFailDeviceInfo>& failed) override;
  void ConnectionsDone() override;
  void DevicesDone(int done, int tried) override;

 private:
  ILogDownView& m_view;
  ILogListener& m_listener;
  const SLogDownSetup m_setup;
  std::mutex m_listenerStartLock;  // held while a listener is started and given its second
  // Set on the UI thread before the starter runs, read by it.
  std::string m_strRunBaseDir;
  SRunFolder m_runFolder;
};

// The per-device work of one task: the device's archive, then its peer's, 5 s apart.
int DownloadTask(CDownTask& task, CLogDownEngine* page, std::string& error);

// The run's texts and controls.
SRunTexts LogDownRunTexts();
