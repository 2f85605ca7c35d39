// The log-download page: the download folder, the start button, the progress bar and the
// run's texts.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/tool_settings.h"
#include "pages/log_down_engine.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

struct SLogDownOptions {
  tessaly::SToolSettings* settings = nullptr;  // null: the process's record
  ILogListener* listener = nullptr;            // null: the device layer's listener, owned by the page
  std::function<std::time_t()> now;            // null: the system's time
};

class CLogDownDlg final : public ui::CDialog, private ILogDownView {
 public:
  // The checked devices of the main window, read on the UI thread when a run starts.
  using CheckedDevices = std::function<std::vector<SRunDevice>()>;
  // Takes the dated folder of each run that got its devices, on the UI thread.
  using LastLogDirSink = std::function<void(const std::string&)>;

  CLogDownDlg(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect, LastLogDirSink lastLogDir,
              tessaly::IClock& clock = tessaly::DefaultClock(), SLogDownOptions options = {});
  ~CLogDownDlg() override;

  CLogDownEngine& Engine() { return m_engine; }
  const std::string& DownDir() const { return m_strDownDir; }

 protected:
  bool OnInitDialog() override;

 private:
  void ChooseDownloadFolder(ui::CNotify&);
  void StartDownload(ui::CNotify&);
  void EnsureDefaultFolder();
  std::string DefaultFolder() const;
  void ShowText(int controlId, const std::string& text);

  // Delivered on the UI thread.
  void ClearLogText(int controlId) override;
  void AppendLogText(int controlId, const std::string& text) override;
  void SetStatusText(int controlId, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void RunStateChanged(bool running) override;
  void SetProgress(int position) override;
  void RecordLastLogDir(const std::string& folder) override;

  CheckedDevices m_checkedDevices;
  LastLogDirSink m_lastLogDir;
  tessaly::SToolSettings* m_pSettings;
  std::string m_strDownDir;
  std::string m_strShownLog;  // the log as the UI thread has shown it so far
  ui::CUiPoster m_poster;
  std::unique_ptr<CLogListener> m_ownListener;  // outlives the engine's workers
  // Declared last: its workers are joined before the poster they post through goes.
  CLogDownEngine m_engine;
};
