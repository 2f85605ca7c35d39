// The text output of one page: the run's log and the one-line status. The owner of the pane
// serialises its calls (the page's run lock).
#pragma once

#include <string>

#include "pages/run_view.h"

class COutputPane {
 public:
  explicit COutputPane(IRunView& owner) : m_pOwner(&owner) {}

  // Adds text to the log, and the log control shows the whole log.
  void AppendText(int controlId, const std::string& text);
  // Sets the status control's text; the log is not touched.
  void SetText(int controlId, const std::string& text);
  void ClearLog(int controlId);
  const std::string& Log() const { return m_strLog; }

 private:
  IRunView* m_pOwner;
  std::string m_strLog;
};
