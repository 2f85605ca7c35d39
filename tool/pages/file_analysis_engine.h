// The two runs of the log-analysis page, on one worker: the analysis run hands each archive to
// the external analyser and judges the reports it leaves; the summary run unpacks each archive
// with the program's own unpacker and adds the device's line to the run's Dirode_Result.csv.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/process_runner.h"
#include "res/ids.h"

// What the runs ask of the page's window; every call returns at once, from any thread.
class IFileAnalysisView {
 public:
  virtual ~IFileAnalysisView() = default;
  virtual void SetStatusText(int controlId, const std::string& text) = 0;
  // The results field (1008).
  virtual void SetResultText(const std::string& text) = 0;
  // True from a start until its run has ended; the start buttons follow it.
  virtual void RunStateChanged(bool running) = 0;
};

struct SFileAnalysisSetup {
  std::string analyserPath;
  std::string unpackerPath;
  unsigned fileCodePage = 936;
  std::function<std::time_t()> now;  // names the result folder; empty: the system's time
  std::chrono::milliseconds unpackTimeout{120000};
  // How long a program the runs end is given to tidy up before it is killed.
  std::chrono::milliseconds endGrace = tessaly::kEndGrace;
  // The unpacker's limits for one file and for a whole archive, in bytes and in entries.
  std::uint64_t unpackMaxEntryBytes = 128ull << 20;
  std::uint64_t unpackMaxTotalBytes = 512ull << 20;
  std::uint64_t unpackMaxEntries = 100000;
};

class CFileAnalysisEngine {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  CFileAnalysisEngine(IFileAnalysisView& view, tessaly::IProcessRunner& runner, tessaly::IClock& clock,
                      SFileAnalysisSetup setup);
  ~CFileAnalysisEngine();
  CFileAnalysisEngine(const CFileAnalysisEngine&) = delete;
  CFileAnalysisEngine& operator=(const CFileAnalysisEngine&) = delete;

  // UI thread. Both runs read one list of archives, so neither starts while a run works: false.
  bool StartAnalyse(std::vector<std::string> paths);
  bool StartSummary(std::vector<std::string> paths);

  bool IsBusy() const;
  std::vector<std::string> SelectedLogs() const;
  std::string Result() const;
  // Joins the last run's worker (UI thread, or shutdown).
  void WaitForRun();
  // Closing: the run stops at its next wait and the programs it started are ended; true once
  // they are reaped and its worker has ended by deadline. No run starts after it.
  bool EndBy(Deadline deadline);

 private:
  using Scope = std::shared_ptr<tessaly::CChildScope>;
  bool Start(std::vector<std::string> paths, void (CFileAnalysisEngine::*run)(const Scope&));
  void AnalyseThread(const Scope& children);
  void SummaryThread(const Scope& children);
  enum class EArchiveEnd { Summarised, Failed, EndsRun };
  // One archive of the summary run; its line of the results goes to line.
  EArchiveEnd SummariseOne(const std::string& path, const std::string& resultFolder, const Scope& children,
                    std::string& line);
  struct SReport;
  std::string JudgeReport(const SReport& report);
  // A wait of the design, in steps of at most a second so that closing ends it; false once stopped.
  bool Wait(tessaly::Millis length);
  void AddResult(const std::string& text);
  void EndRun();

  IFileAnalysisView& m_view;
  tessaly::IProcessRunner& m_runner;
  tessaly::IClock& m_clock;
  const SFileAnalysisSetup m_setup;
  std::atomic<bool> m_stop{false};

  // Guards the run state, the list of archives, the results text and the run's children.
  mutable std::mutex m_runLock;
  std::condition_variable m_runEnded;
  bool m_bBusy = false;
  std::vector<std::string> m_arrSelectedLogs;
  std::string m_strResult;
  Scope m_children;  // the analysers and unpackers the last run started

  std::thread m_worker;  // UI thread only
};
