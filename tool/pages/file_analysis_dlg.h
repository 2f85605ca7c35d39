// The log-analysis page: the archive list of a folder (by default the last download's), and the
// analysis and summary runs over the checked archives.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/process_runner.h"
#include "common/tool_settings.h"
#include "pages/file_analysis_engine.h"
#include "pages/lx_list_box.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

struct SFileAnalysisOptions {
  tessaly::SToolSettings* settings = nullptr;  // null: the process's record
  tessaly::IProcessRunner* runner = nullptr;   // null: the process's runner
  std::string unpackerPath;                    // empty: ostrell of the helper folder
  std::function<std::time_t()> now;            // null: the system's time
};

class CFileAnalysis final : public ui::CDialog, private IFileAnalysisView {
 public:
  // The main window's last download folder, read when the page opens and each time it is shown.
  using LastLogDir = std::function<std::string()>;

  CFileAnalysis(ui::IUiServices& services, LastLogDir lastLogDir, tessaly::IClock& clock = tessaly::DefaultClock(),
                SFileAnalysisOptions options = {});
  ~CFileAnalysis() override;

  CFileAnalysisEngine& Engine() { return m_engine; }
  ClxListBox& LogList() { return m_listLogs; }
  const std::string& LogDir() const { return m_strLogDir; }

 protected:
  bool OnInitDialog() override;

 private:
  void ChooseLogFolder(ui::CNotify&);
  void OnLogDirChange(ui::CNotify&);
  void OnSelectAll(ui::CNotify&);
  void ClearLogList(ui::CNotify&);
  void StartAnalyse(ui::CNotify&);
  void StartSummary(ui::CNotify&);
  void FillLogList(const std::string& folder);
  void AddDropped(const std::vector<std::string>& paths);
  // The checked entries' full paths, in list order.
  std::vector<std::string> CheckedLogs() const;
  std::string InitialLogDir() const;
  // Shown again: a download since then brings its folder, unless the engineer chose one.
  void OnShown();

  // Delivered on the UI thread.
  void SetStatusText(int controlId, const std::string& text) override;
  void SetResultText(const std::string& text) override;
  void RunStateChanged(bool running) override;

  LastLogDir m_lastLogDir;
  tessaly::SToolSettings* m_pSettings;
  std::string m_strLogDir;
  std::string m_strListedDir;  // the folder the entries listed by name came from
  bool m_bFolderChosen = false;  // the engineer chose or typed a folder
  ClxListBox m_listLogs;
  ui::CUiPoster m_poster;
  // Declared last: its worker is joined before the poster it posts through goes.
  CFileAnalysisEngine m_engine;
};
