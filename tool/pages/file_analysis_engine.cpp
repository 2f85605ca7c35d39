#include "pages/file_analysis_engine.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>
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

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// What tells one writing of a file from another.
struct SFileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const SFileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::optional<SFileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return SFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

// A report to judge, and the file that lay at its path before its analyser was launched: only a
// report written since counts as that analyser's.
struct CFileAnalysisEngine::SReport {
  std::string name;
  std::string path;
  std::optional<SFileStamp> before;
  bool WrittenSinceLaunch() const {
    const std::optional<SFileStamp> now = StampOf(path);
    return now && !(before && *before == *now);
  }
};

CFileAnalysisEngine::CFileAnalysisEngine(IFileAnalysisView& view, tessaly::IProcessRunner& runner,
                                         tessaly::IClock& clock, SFileAnalysisSetup setup)
    : m_view(view), m_runner(runner), m_clock(clock), m_setup(std::move(setup)) {}

CFileAnalysisEngine::~CFileAnalysisEngine() {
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
    if (m_bBusy || paths.empty()) return false;
    m_bBusy = true;
    m_view.RunStateChanged(true);
    m_arrSelectedLogs = std::move(paths);
    m_strResult.clear();
    m_view.SetResultText("");
  }
  WaitForRun();  // the last worker has told its end; what is left of it ends at once
  try {
    m_worker = std::thread([this, run] { (this->*run)(); });
  } catch (const std::system_error&) {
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

void CFileAnalysisEngine::WaitForRun() {
  if (m_worker.joinable()) m_worker.join();
}

bool CFileAnalysisEngine::EndBy(Deadline deadline) {
  m_stop = true;
  if (!m_children.EndBy(deadline)) return false;
  {
    std::unique_lock lock(m_runLock);
    if (!m_runEnded.wait_until(lock, deadline, [this] { return !m_bBusy; })) return false;
  }
  WaitForRun();
  return true;
}

bool CFileAnalysisEngine::Wait(Millis length) {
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

void CFileAnalysisEngine::EndRun() {
  std::lock_guard lock(m_runLock);
  m_bBusy = false;
  m_view.RunStateChanged(false);
  m_runEnded.notify_all();
}

void CFileAnalysisEngine::AnalyseThread() {
  const std::vector<std::string> paths = SelectedLogs();
  std::vector<SReport> reports;
  bool going = true;
  for (const std::string& path : paths) {
    const std::string name = FileNameOf(path);
    m_view.SetStatusText(kAnalyseStatus, t::kAnalysing + name);
    const std::string reportPath = ReportPathOf(path);
    reports.push_back({ReportNameOf(name), reportPath, StampOf(reportPath)});
    // One analyser per archive, not waited for: its report tells how it went. One that cannot be
    // started would only make the engineer wait out every pause for reports that never come.
    if (!m_runner.Launch(m_setup.analyserPath, {path}, &m_children)) {
      m_view.SetStatusText(kAnalyseStatus, t::kAnalyserNotStarted + m_setup.analyserPath);
      EndRun();
      return;
    }
    if (paths.size() % 5 == 0) going = going && Wait(Millis(60000));
    going = going && Wait(Millis(5000));
    if (!going) break;
  }
  if (going) {
    AddResult(t::kPleaseWait);
    going = Wait(Millis(20000));
  }
  for (size_t i = 0; going && i < reports.size(); ++i) {
    AddResult(JudgeReport(reports[i]));
  }
  if (going) m_view.SetStatusText(kAnalyseStatus, t::kAnalysisDone);
  EndRun();
}

std::string CFileAnalysisEngine::JudgeReport(const SReport& report) {
  for (int tries = 0; !report.WrittenSinceLaunch() && tries < 60; ++tries) {
    if (!Wait(Millis(1000))) break;
  }
  if (!report.WrittenSinceLaunch()) return report.name + t::kAnalysisFailed;
  // Only the start of each line counts, so a long line's further pieces are passed over.
  bool sound = true;
  const bool read = ForEachLogLine(report.path, m_setup.fileCodePage, [&sound](const SLogPiece& piece) {
    if (piece.continued || StartsWith(piece.text, t::kProblemLine)) return true;
    sound = false;
    return false;
  });
  if (!read) return report.name + t::kAnalysisFailed;
  return report.name + (sound ? t::kStorageSound : t::kStorageFaulty);
}

void CFileAnalysisEngine::SummaryThread() {
  const std::vector<std::string> paths = SelectedLogs();
  const std::time_t now = m_setup.now ? m_setup.now() : std::time(nullptr);
  // Made here, whole, before any archive: no shell, and its outcome is known.
  const std::string resultFolder = FolderOf(paths.front()) + ResultFolderName(now);
  std::error_code ec;
  std::filesystem::create_directories(resultFolder, ec);
  if (!std::filesystem::is_directory(resultFolder, ec)) {
    m_view.SetStatusText(kSummaryStatus, t::kResultFolderFailed + resultFolder);
    EndRun();
    return;
  }
  for (const std::string& path : paths) {
    if (m_stop || !SummariseOne(path, resultFolder)) {
      EndRun();
      return;
    }
  }
  m_view.SetStatusText(kSummaryStatus, t::kAllCollected);
  EndRun();
}

bool CFileAnalysisEngine::SummariseOne(const std::string& path, const std::string& resultFolder) {
  const std::string name = FileNameOf(path);
  const std::string deviceFolder = DeviceFolderOf(path);
  m_view.SetStatusText(kSummaryStatus, name + t::kUnpacking);
  tessaly::SProcessRequest request;
  request.program = m_setup.unpackerPath;
  request.args = {"--max-entry", std::to_string(m_setup.unpackMaxEntryBytes), "--max-total",
                  std::to_string(m_setup.unpackMaxTotalBytes), path, deviceFolder};
  request.timeout = m_setup.unpackTimeout;
  request.scope = &m_children;
  const tessaly::SProcessResult unpacked = m_runner.Run(request);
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
  const int summarised = SummarizeDeviceLog(deviceFolder + "/", resultFolder, options);
  if (summarised == kSummaryTableBusy) {
    m_view.SetStatusText(kSummaryStatus, t::kTableBusy);
    return false;
  }
  // The archive's own tree can stand in the way of its text file: that archive fails alone.
  if (summarised == kSummaryTextFailed) {
    m_view.SetStatusText(kSummaryStatus, name + t::kDeviceTextFailed + DeviceTextName(deviceFolder));
    return true;
  }
  m_view.SetStatusText(kSummaryStatus, t::kSummarised + name);
  SetResult(name + t::kExtracted);
  return true;
}
