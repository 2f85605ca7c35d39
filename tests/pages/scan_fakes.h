// The scan page's recording window, over the run framework's recording view.
#pragma once

#include <mutex>
#include <vector>

#include "pages/dev_scan_engine.h"
#include "run_fakes.h"

// The run view with the detection buttons' state.
class CScanRecordingView final : public IScanView {
 public:
  explicit CScanRecordingView(CRecordingView& base) : m_base(base) {}
  void ClearLogText(int id) override { m_base.ClearLogText(id); }
  void AppendLogText(int id, const std::string& text) override {
    m_base.AppendLogText(id, text);
    std::lock_guard hold(m_lock);
    appendControls.push_back(id);
  }
  void SetStatusText(int id, const std::string& text) override { m_base.SetStatusText(id, text); }
  void ShowMessage(const std::string& text) override { m_base.ShowMessage(text); }
  void RunStateChanged(bool running) override { m_base.RunStateChanged(running); }
  void DetectStateChanged(bool) override {}
  std::vector<int> AppendControls() {
    std::lock_guard hold(m_lock);
    return appendControls;
  }

 private:
  CRecordingView& m_base;
  std::mutex m_lock;  // guards appendControls
  std::vector<int> appendControls;
};
