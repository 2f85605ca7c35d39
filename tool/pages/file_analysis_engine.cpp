#include "pages/file_analysis_engine.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/fill_text.h"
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

bool ExitedWell(const std::optional<tessaly::SProcessResult>& end) {
  return end && end->outcome == tessaly::EProcessOutcome::Exited && end->exit_code == 0;
}

// What a helper said, on one line of at most about 300 bytes, cut between characters.
std::string OneLine(const std::string& said) {
  std::string line;
  for (char c : said) {
    const bool blank = c == '\n' || c == '\r' || c == '\t';
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line += blank ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  constexpr size_t kMost = 300;
  if (line.size() > kMost) {
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

// Why an unpack that ran did not give a whole tree, in the unpacker's own words when it had any.
std::string UnpackFailure(const tessaly::SProcessResult& r, const std::string& unpacker) {
  const std::string said = OneLine(r.output);
  if (!said.empty()) return said;
  switch (r.outcome) {
    case tessaly::EProcessOutcome::StartFailed:
      return t::kUnpackerNotStarted + unpacker;
    case tessaly::EProcessOutcome::Exited:
      return t::kExitCode + std::to_string(r.exit_code);
    default:
      return t::kEndedAbnormally;
  }
}

// Folders an unpack that was stopped left half made; the unpacker names them after the device
// folder, beside it, and nothing else is touched.
void RemovePartialUnpacks(const std::string& deviceFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string folder = FolderOf(deviceFolder);
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!IsPartialUnpackOf(deviceFolder, it->path().filename().string()) || !it->is_directory(kind) ||
        it->is_symlink(kind))
      continue;
    fs::remove_all(it->path(), kind);
  }
}

}  // namespace

// A report to judge: this run's analyser for the archive (none when the archive was refused), and
// the file that lay at the report's path before that analyser was launched.
struct CFileAnalysisEngine::SReport {
  std::string archiveName;
  std::string name;
  std::string path;
  std::optional<SFileStamp> before;
  std::shared_ptr<tessaly::CLaunchedChild> analyser;
  bool WrittenSinceLaunch() const {
    const std::optional<SFileStamp> now = StampOf(path);
    return now && !(before && *before == *now);
  }
};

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

bool CFileAnalysisEngine::Start(std::vector<std::string> paths,
                                void (CFileAnalysisEngine::*run)(const Scope&)) {
  Scope children;
  {
    std::lock_guard lock(m_runLock);
    if (m_bBusy || m_stop || paths.empty()) return false;
    m_bBusy = true;
    m_view.RunStateChanged(true);
    m_arrSelectedLogs = std::move(paths);
    m_strResult.clear();
    m_view.SetResultText("");
    children = m_children = std::make_shared<tessaly::CChildScope>(m_setup.endGrace);
  }
  WaitForRun();  // the last worker has told its end; what is left of it ends at once
  try {
    m_worker = std::thread([this, run, children] { (this->*run)(children); });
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

// Calling this again is harmless, as a joined thread is no longer joinable. The worker must not
// call it on itself.
void CFileAnalysisEngine::WaitForRun() {
  if (m_worker.joinable()) m_worker.join();
}

bool CFileAnalysisEngine::EndBy(Deadline deadline) {
  Scope children;
  {
    std::lock_guard lock(m_runLock);
    m_stop = true;
    children = m_children;
  }
  if (children && !children->EndBy(deadline)) return false;
  {
    std::unique_lock lock(m_runLock);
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

void CFileAnalysisEngine::AnalyseThread(const Scope& children) {
  const std::vector<std::string> paths = SelectedLogs();
  std::vector<SReport> reports;
  bool going = true;
  bool started = true;
  for (const std::string& path : paths) {
    const std::string name = FileNameOf(path);
    SReport report{name, ReportNameOf(name), ReportPathOf(path), std::nullopt, nullptr};
    if (report.path.empty()) {  // no folder of its own to hold a report
      reports.push_back(std::move(report));
      continue;
    }
    m_view.SetStatusText(kAnalyseStatus, t::kAnalysing + name);
    report.before = StampOf(report.path);
    // One analyser per archive, not waited for. One that cannot be started would only make the
    // engineer wait out every pause for reports that never come.
    report.analyser = m_runner.Launch(m_setup.analyserPath, {path}, children.get());
    if (!report.analyser) {
      m_view.SetStatusText(kAnalyseStatus, t::kAnalyserNotStarted + m_setup.analyserPath);
      started = false;
      break;
    }
    reports.push_back(std::move(report));
    if (paths.size() % 5 == 0) going = going && Wait(Millis(60000));
    going = going && Wait(Millis(5000));
    if (!going) break;
  }
  if (started && going) {
    AddResult(t::kPleaseWait);
    going = Wait(Millis(20000));
  }
  for (size_t i = 0; started && going && i < reports.size(); ++i) {
    AddResult(JudgeReport(reports[i]));
  }
  // An analyser still at work would write into the next run's reports.
  children->EndBy(std::chrono::steady_clock::now() + m_setup.endGrace + std::chrono::seconds(5));
  if (started && going) m_view.SetStatusText(kAnalyseStatus, t::kAnalysisDone);
  EndRun();
}

std::string CFileAnalysisEngine::JudgeReport(const SReport& report) {
  if (!report.analyser) return report.archiveName + t::kNoDeviceName + "\r\n";
  // Only this run's analyser, ended well, vouches for what lies at the report's path.
  for (int tries = 0; !report.analyser->Result() && tries < 60; ++tries) {
    if (!Wait(Millis(1000))) break;
  }
  if (!ExitedWell(report.analyser->Result()) || !report.WrittenSinceLaunch()) return report.name + t::kAnalysisFailed;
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

void CFileAnalysisEngine::SummaryThread(const Scope& children) {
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
  int failed = 0;
  for (const std::string& path : paths) {
    if (m_stop) break;
    std::string line;
    const EArchiveEnd end = SummariseOne(path, resultFolder, children, line);
    // Each archive keeps its line, so a failure is not lost under the next archive's news.
    if (!m_stop) AddResult(line + "\r\n");
    if (end != EArchiveEnd::Summarised) ++failed;
    if (end == EArchiveEnd::EndsRun) {
      EndRun();
      return;
    }
  }
  if (!m_stop) {
    m_view.SetStatusText(kSummaryStatus, failed == 0 ? std::string(t::kAllCollected)
                                                     : FillText(t::kSomeNotCollected, {std::to_string(failed)}));
  }
  EndRun();
}

CFileAnalysisEngine::EArchiveEnd CFileAnalysisEngine::SummariseOne(const std::string& path, const std::string& resultFolder,
                                       const Scope& children, std::string& line) {
  const std::string name = FileNameOf(path);
  const std::string deviceFolder = DeviceFolderOf(path);
  // Its folder would be the log folder, the one above it or the archive itself.
  if (deviceFolder.empty()) {
    line = name + t::kNoDeviceName;
    m_view.SetStatusText(kSummaryStatus, line);
    return EArchiveEnd::Failed;
  }
  m_view.SetStatusText(kSummaryStatus, name + t::kUnpacking);
  RemovePartialUnpacks(deviceFolder);
  tessaly::SProcessRequest request;
  request.program = m_setup.unpackerPath;
  request.args = {"--max-entry",   std::to_string(m_setup.unpackMaxEntryBytes),
                  "--max-total",   std::to_string(m_setup.unpackMaxTotalBytes),
                  "--max-entries", std::to_string(m_setup.unpackMaxEntries),
                  path,            deviceFolder};
  request.timeout = m_setup.unpackTimeout;
  request.end_grace = m_setup.endGrace;
  request.scope = children.get();
  const tessaly::SProcessResult unpacked = m_runner.Run(request);
  if (unpacked.outcome == tessaly::EProcessOutcome::TimedOut) {
    line = name + t::kUnpackTimedOut;
    m_view.SetStatusText(kSummaryStatus, line);
    return EArchiveEnd::Failed;
  }
  // A tree the unpacker did not write whole is no device's summary.
  if (unpacked.outcome != tessaly::EProcessOutcome::Exited || unpacked.exit_code != 0) {
    m_view.SetStatusText(kSummaryStatus, name + t::kUnpackFailed);
    line = name + t::kUnpackFailed + "：" + UnpackFailure(unpacked, m_setup.unpackerPath);
    return EArchiveEnd::Failed;
  }
  m_view.SetStatusText(kSummaryStatus, name + t::kUnpacked);
  SSummaryOptions options;
  options.fileCodePage = m_setup.fileCodePage;
  options.clock = &m_clock;
  const int summarised = SummarizeDeviceLog(deviceFolder + "/", resultFolder, options);
  if (summarised == kSummaryTableBusy) {
    m_view.SetStatusText(kSummaryStatus, t::kTableBusy);
    line = name + t::kTableBusy;
    return EArchiveEnd::EndsRun;
  }
  // The archive's own tree can stand in the way of its text file: that archive fails alone.
  if (summarised == kSummaryTextFailed) {
    line = name + t::kDeviceTextFailed + DeviceTextName(deviceFolder);
    m_view.SetStatusText(kSummaryStatus, line);
    return EArchiveEnd::Failed;
  }
  m_view.SetStatusText(kSummaryStatus, t::kSummarised + name);
  line = name + t::kExtracted;
  return EArchiveEnd::Summarised;
}
