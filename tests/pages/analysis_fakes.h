// Fakes for the log-analysis runs: a process runner that plays the analyser and the unpacker
// from a table, and a window that records what it was told.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/process_runner.h"
#include "fixtures/gate.h"
#include "pages/file_analysis_engine.h"

class CFakeRunner final : public tessaly::IProcessRunner {
 public:
  struct SCall {
    std::string program;
    std::vector<std::string> args;
    tessaly::Millis at{0};             // the clock's time at the call
    std::chrono::milliseconds timeout{0};
  };
  explicit CFakeRunner(tessaly::IClock& clock) : m_clock(clock) {}

  // What a Run does: writes what it likes, then returns its result.
  std::function<tessaly::SProcessResult(const tessaly::SProcessRequest&)> onRun;
  // What a Launch does.
  std::function<void(const std::string& program, const std::vector<std::string>& args)> onLaunch;
  // How a launched program ends, at once; empty: it is still at work. Unset: it exits 0.
  std::function<std::optional<tessaly::SProcessResult>(const std::vector<std::string>& args)> launchedEnd;
  bool launches = true;  // false: the analyser cannot be started
  CGate* runGate = nullptr;  // when set, every Run waits here first

  tessaly::SProcessResult Run(const tessaly::SProcessRequest& request) override {
    Record({request.program, request.args, m_clock.Now(), request.timeout});
    if (runGate) runGate->Pass();
    if (onRun) return onRun(request);
    return {tessaly::EProcessOutcome::Exited, 0, ""};
  }
  std::shared_ptr<tessaly::CLaunchedChild> Launch(const std::string& program, const std::vector<std::string>& args,
                                                  tessaly::CChildScope*) override {
    Record({program, args, m_clock.Now(), {}});
    if (onLaunch) onLaunch(program, args);
    if (!launches) return nullptr;
    auto child = std::make_shared<tessaly::CLaunchedChild>();
    const std::optional<tessaly::SProcessResult> end =
        launchedEnd ? launchedEnd(args) : tessaly::SProcessResult{tessaly::EProcessOutcome::Exited, 0, ""};
    if (end) child->Finish(*end);
    return child;
  }
  std::vector<SCall> Calls() const {
    std::lock_guard hold(m_lock);
    return m_calls;
  }

 private:
  void Record(SCall call) {
    std::lock_guard hold(m_lock);
    m_calls.push_back(std::move(call));
  }
  tessaly::IClock& m_clock;
  mutable std::mutex m_lock;  // guards m_calls
  std::vector<SCall> m_calls;
};

class CRecordingAnalysisView final : public IFileAnalysisView {
 public:
  void SetStatusText(int controlId, const std::string& text) override {
    Add(std::to_string(controlId) + ":" + text);
  }
  void SetResultText(const std::string& text) override {
    std::lock_guard hold(m_lock);
    m_result = text;
  }
  void RunStateChanged(bool running) override { Add(running ? "busy" : "idle"); }

  std::vector<std::string> Events() const {
    std::lock_guard hold(m_lock);
    return m_events;
  }
  std::string ResultText() const {
    std::lock_guard hold(m_lock);
    return m_result;
  }

 private:
  void Add(std::string event) {
    std::lock_guard hold(m_lock);
    m_events.push_back(std::move(event));
  }
  mutable std::mutex m_lock;  // guards m_events and m_result
  std::vector<std::string> m_events;
  std::string m_result;
};
