/*
 * Does one job at a time on a worker thread: either it launches the analyser for each archive and
 * then judges the reports, or it unpacks each archive and has the device's log summarised. Start
 * marks the engine busy, stores the list and makes the thread; the worker copies the list, reports
 * through the view and leaves through EndRun. m_runLock guards the busy flag, the list and the
 * results text. m_stop is for closing and is not reset, so the engine is of no use for further
 * runs once it is set.
 */
#include "pages/file_analysis_engine.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "pages/analysis_paths.h"
#include "pages/device_log_summary.h"
#include "pages/file_analysis_texts.h"
#include "pages/log_tree_text.h"

namespace t = analysis_texts;
using tessaly::Millis;

namespace {

constexpr int kAnalyseStatus = res::IDC_ANALYSE_STATUS;
constexpr int kSummaryStatus = res::IDC_SUMMARY_STATUS;

// A path that cannot be queried counts as missing; the error_code form does not throw for it.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

CFileAnalysisEngine::CFileAnalysisEngine(IFileAnalysisView& view, tessaly::IProcessRunner& runner,
                                         tessaly::IClock& clock, SFileAnalysisSetup setup)
    : m_view(view), m_runner(runner), m_clock(clock), m_setup(std::move(setup)) {}

CFileAnalysisEngine::~CFileAnalysisEngine() {
  // Set before the join, so that the worker leaves at its next check instead of finishing the
  // whole run.
  m_stop = true;
  WaitForRun();
}

bool CFileAnalysisEngine::StartAnalyse(std::vector<std::string> paths) {
  return Start(std::move(paths), &CFileAnalysisEngine::AnalyseThread);
}

bool CFileAnalysisEngine::StartSummary(std::vector<std::string> paths) {
  return Start(std::move(paths), &CFileAnalysisEngine::SummaryThread);
}

bool CFileAnalysisEngine::Start(std::vector<std::string> paths, void (CFileAnalysisEngine::*run)()) {
  {
    std::lock_guard lock(m_runLock);
    // Checked and set under one lock, so two starts cannot both get past this point.
    if (m_bBusy || paths.empty()) return false;
    m_bBusy = true;
    // The view is called with m_runLock held, which is not recursive: its methods must not call
    // back into the engine, or the thread would block itself.
    m_view.RunStateChanged(true);
    m_arrSelectedLogs = std::move(paths);
    m_strResult.clear();
    m_view.SetResultText("");
  }
  WaitForRun();  // the last worker has told its end; what is left of it ends at once
  try {
    // Assigning to a std::thread that is still joinable terminates the program, hence the join
    // just before, even for a run that has long ended.
    m_worker = std::thread([this, run] { (this->*run)(); });
  } catch (const std::system_error&) {
    // No worker exists to end the run, so the busy flag is taken back here and the view hears of
    // it.
    EndRun();
    return false;
  }
  return true;
}

bool CFileAnalysisEngine::IsBusy() const {
  std::lock_guard lock(m_runLock);
  return m_bBusy;
}

std::vector<std::string> CFileAnalysisEngine::SelectedLogs() const {
  std::lock_guard lock(m_runLock);
  return m_arrSelectedLogs;
}

std::string CFileAnalysisEngine::Result() const {
  std::lock_guard lock(m_runLock);
  return m_strResult;
}

// Calling this again is harmless, as a joined thread is no longer joinable. The worker must not
// call it on itself.
void CFileAnalysisEngine::WaitForRun() {
  if (m_worker.joinable()) m_worker.join();
}

bool CFileAnalysisEngine::EndBy(Deadline deadline) {
  m_stop = true;
  {
    std::unique_lock lock(m_runLock);
    // Waits for the flag and not the thread, because join has no time limit. On false the worker
    // still runs, and the destructor will join it.
    if (!m_runEnded.wait_until(lock, deadline, [this] { return !m_bBusy; })) return false;
  }
  WaitForRun();
  return true;
}

bool CFileAnalysisEngine::Wait(Millis length) {
  // For 2500 ms the pauses are 1000, 1000 and 500. m_stop is looked at before each, so closing
  // waits for one pause at most, and a stop during the last pause still gives false.
  for (Millis left = length; left.count() > 0 && !m_stop; left -= std::min(left, Millis(1000))) {
    m_clock.Pause(std::min(left, Millis(1000)));
  }
  return !m_stop;
}

void CFileAnalysisEngine::SetResult(std::string text) {
  std::lock_guard lock(m_runLock);
  m_strResult = std::move(text);
  m_view.SetResultText(m_strResult);
}

void CFileAnalysisEngine::AddResult(const std::string& text) {
  std::lock_guard lock(m_runLock);
  m_strResult += text;
  m_view.SetResultText(m_strResult);
}

// Each way out of a worker must pass here, or the start buttons stay off and EndBy uses up its
// deadline. The view is told before the lock is released, so whoever then finds the engine idle
// knows the end was already announced.
void CFileAnalysisEngine::EndRun() {
  std::lock_guard lock(m_runLock);
  m_bBusy = false;
  m_view.RunStateChanged(false);
  m_runEnded.notify_all();
}

void CFileAnalysisEngine::AnalyseThread() {
  const std::vector<std::string> paths = SelectedLogs();
  struct SReport {
    std::string name;
    std::string path;
  };
  std::vector<SReport> reports;
  bool going = true;
  for (const std::string& path : paths) {
    const std::string name = FileNameOf(path);
    m_view.SetStatusText(kAnalyseStatus, t::kAnalysing + name);
    // Remembered for the second pass: judging starts only after the last archive has been handed
    // over.
    reports.push_back({ReportNameOf(name), ReportPathOf(path)});
    // One analyser per archive, not waited for: its report tells how it went. One that cannot be
    // started would only make the engineer wait out every pause for reports that never come.
    if (!m_runner.Launch(m_setup.analyserPath, {path})) {
      m_view.SetStatusText(kAnalyseStatus, t::kAnalyserNotStarted + m_setup.analyserPath);
      EndRun();
      return;
    }
    if (paths.size() % 5 == 0) going = going && Wait(Millis(60000));
    going = going && Wait(Millis(5000));
    // A stop drops the remaining archives and the judging; analysers already launched are left
    // alone.
    if (!going) break;
  }
  if (going) {
    AddResult(t::kPleaseWait);
    going = Wait(Millis(20000));
  }
  for (size_t i = 0; going && i < reports.size(); ++i) {
    AddResult(JudgeReport(reports[i].path, reports[i].name));
  }
  if (going) m_view.SetStatusText(kAnalyseStatus, t::kAnalysisDone);
  EndRun();
}

std::string CFileAnalysisEngine::JudgeReport(const std::string& reportPath, const std::string& reportName) {
  // Looks first and waits afterwards: a report already there costs nothing, one that never comes
  // costs 60 waits of a second. The file is looked for once more below, so one that appears in the
  // last second still counts.
  for (int tries = 0; !Exists(reportPath) && tries < 60; ++tries) {
    if (!Wait(Millis(1000))) break;
  }
  const std::optional<std::vector<std::string>> lines =
      Exists(reportPath) ? ReadLogLines(reportPath, m_setup.fileCodePage) : std::nullopt;
  // A report that is missing and one that ReadLogLines gives nothing for are told the same way.
  if (!lines) return reportName + t::kAnalysisFailed;
  for (const std::string& line : *lines) {
    if (!StartsWith(line, t::kProblemLine)) return reportName + t::kStorageFaulty;
  }
  return reportName + t::kStorageSound;
}

void CFileAnalysisEngine::SummaryThread() {
  // Start refuses an empty list, so paths.front() below exists.
  const std::vector<std::string> paths = SelectedLogs();
  const std::time_t now = m_setup.now ? m_setup.now() : std::time(nullptr);
  // Made here, whole, before any archive: no shell, and its outcome is known.
  const std::string resultFolder = FolderOf(paths.front()) + ResultFolderName(now);
  std::error_code ec;
  std::filesystem::create_directories(resultFolder, ec);
  // The folder itself is asked, since create_directories also returns false when the folder was
  // already there.
  if (!std::filesystem::is_directory(resultFolder, ec)) {
    m_view.SetStatusText(kSummaryStatus, t::kResultFolderFailed + resultFolder);
    EndRun();
    return;
  }
  for (const std::string& path : paths) {
    // A stop takes effect between archives; the one being unpacked is not cut short from here.
    if (m_stop || !SummariseOne(path, resultFolder)) {
      EndRun();
      return;
    }
  }
  m_view.SetStatusText(kSummaryStatus, t::kAllCollected);
  EndRun();
}

// True means go on with the next archive, even if this one could not be unpacked. Only a busy
// result table ends the run, because the later archives add their lines to the same table.
bool CFileAnalysisEngine::SummariseOne(const std::string& path, const std::string& resultFolder) {
  const std::string name = FileNameOf(path);
  const std::string deviceFolder = DeviceFolderOf(path);
  m_view.SetStatusText(kSummaryStatus, name + t::kUnpacking);
  tessaly::SProcessRequest request;
  request.program = m_setup.unpackerPath;
  request.args = {path, deviceFolder};
  request.timeout = m_setup.unpackTimeout;
  const tessaly::SProcessResult unpacked = m_runner.Run(request);
  // Asked before the general check below, which would otherwise report a timeout as a plain
  // failure.
  if (unpacked.outcome == tessaly::EProcessOutcome::TimedOut) {
    m_view.SetStatusText(kSummaryStatus, name + t::kUnpackTimedOut);
    return true;
  }
  // A tree the unpacker did not write whole is no device's summary.
  if (unpacked.outcome != tessaly::EProcessOutcome::Exited || unpacked.exit_code != 0) {
    m_view.SetStatusText(kSummaryStatus, name + t::kUnpackFailed);
    return true;
  }
  m_view.SetStatusText(kSummaryStatus, name + t::kUnpacked);
  SSummaryOptions options;
  options.fileCodePage = m_setup.fileCodePage;
  options.clock = &m_clock;
  if (SummarizeDeviceLog(deviceFolder + "/", resultFolder, options) == -4) {
    m_view.SetStatusText(kSummaryStatus, t::kTableBusy);
    return false;
  }
  m_view.SetStatusText(kSummaryStatus, t::kSummarised + name);
  // Replaces the text, so the results field names just the archive finished last.
  SetResult(name + t::kExtracted);
  return true;
}
