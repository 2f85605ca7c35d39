/*
 * Holds the list rows in a vector and checks row and column before each access. A bad index makes
 * reads return empty text or false and writes do nothing, while Insert appends instead.
 */
#include "shell/device_rows.h"

std::string CRowTable::Text(int row, int column) const {
  if (!Valid(row) || column < 0 || column >= 4) return {};
  return m_rows[static_cast<size_t>(row)].columns[static_cast<size_t>(column)];
}

void CRowTable::SetText(int row, int column, const std::string& text) {
  if (!Valid(row) || column < 0 || column >= 4) return;
  m_rows[static_cast<size_t>(row)].columns[static_cast<size_t>(column)] = text;
}

void CRowTable::Insert(int row, const std::string& ip) {
  // With three rows, 7 or -1 becomes 3, the end. Rows from the insert position on move up by one,
  // so indexes held by callers shift.
  if (row < 0 || row > Count()) row = Count();
  Row added;
  added.columns[0] = ip;
  m_rows.insert(m_rows.begin() + row, std::move(added));
}

void CRowTable::Delete(int row) {
  if (Valid(row)) m_rows.erase(m_rows.begin() + row);
}

bool CRowTable::Checked(int row) const { return Valid(row) && m_rows[static_cast<size_t>(row)].checked; }

void CRowTable::SetChecked(int row, bool checked) {
  if (Valid(row)) m_rows[static_cast<size_t>(row)].checked = checked;
}

void CRowTable::SetSelected(int row, bool selected) {
  if (Valid(row)) m_rows[static_cast<size_t>(row)].selected = selected;
}

bool CRowTable::Selected(int row) const { return Valid(row) && m_rows[static_cast<size_t>(row)].selected; }
