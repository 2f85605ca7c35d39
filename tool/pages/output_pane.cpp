/*
 * Keeps the whole log in memory but hands the owner just the newly added text; status texts aren't
 * kept.
 */
#include "pages/output_pane.h"

void COutputPane::AppendText(int controlId, const std::string& text) {
  m_strLog += text;
  m_pOwner->AppendLogText(controlId, text);
}

void COutputPane::SetText(int controlId, const std::string& text) { m_pOwner->SetStatusText(controlId, text); }

void COutputPane::ClearLog(int controlId) {
  m_strLog.clear();
  m_pOwner->ClearLogText(controlId);
}
