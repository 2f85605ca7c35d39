/*
 * Ties device rows to login records through the IP text in column 0, not through any shared index.
 * SetUp must come first: row 0 is the "Select All" row, so loops start at 1 and new rows go in at
 * 1. Manual add, import and edit share InsertDeviceRow, while discovery appends its row and record
 * itself. Deletion drops both and remembers the address, which keeps discovery from listing it
 * again. Nothing here logs out; session handles go back to the caller.
 */
#include "shell/device_list.h"

#include <algorithm>

#include "common/ipv4.h"
#include "res/texts.h"

void CDeviceList::SetUp() {
  if (m_rows.Count() == 0) m_rows.Insert(0, res::kRowSelectAll);
}

int CDeviceList::FindRecord(const std::string& ip) const {
  for (size_t i = 0; i < m_arrDevInfo.size(); ++i) {
    if (m_arrDevInfo[i].m_strIp == ip) return static_cast<int>(i);
  }
  return -1;
}

int CDeviceList::FindRow(const std::string& ip) const {
  for (int row = 1; row < m_rows.Count(); ++row) {
    if (m_rows.Text(row, 0) == ip) return row;
  }
  return -1;
}

// The pointer leads into m_arrDevInfo, so adding or removing a record can leave it dangling; use
// it at once and do not store it.
tagAddDevInfo* CDeviceList::RecordOfRow(int row) {
  if (row <= 0 || row >= m_rows.Count()) return nullptr;
  const int index = FindRecord(m_rows.Text(row, 0));
  return index < 0 ? nullptr : &m_arrDevInfo[static_cast<size_t>(index)];
}

void CDeviceList::InsertDeviceRow(const SDeviceEntry& entry) {
  m_rows.Insert(1, entry.ip);
  m_rows.SetText(1, 1, entry.model);
  m_rows.SetText(1, 2, res::kUnknown);
  m_rows.SetText(1, 3, res::kUnknown);
  // A record already held for this address stays, with its login handle. A second one would be
  // hidden, since FindRecord returns the first match.
  if (FindRecord(entry.ip) < 0) {
    m_arrDevInfo.emplace_back(entry.ip, entry.user, entry.password, entry.port, kSourceEntered);
  }
}

CDeviceList::AddResult CDeviceList::ManualAdd(const SDeviceEntry& entry) {
  if (entry.ip.empty()) return AddResult::Empty;
  if (!tessaly::IsIpv4Address(entry.ip)) return AddResult::Invalid;
  if (FindRow(entry.ip) >= 0) return AddResult::Existed;
  InsertDeviceRow(entry);
  return AddResult::Added;
}

void CDeviceList::RememberDeleted(const std::string& ip) {
  if (std::find(m_arrDeletedIp.begin(), m_arrDeletedIp.end(), ip) == m_arrDeletedIp.end()) {
    m_arrDeletedIp.push_back(ip);
  }
}

// Goes through the whole list rather than stopping at the first match, so no record with this
// address is left behind.
void CDeviceList::RemoveRecords(const std::string& ip, std::vector<int>& loggedOut) {
  for (auto it = m_arrDevInfo.begin(); it != m_arrDevInfo.end();) {
    if (it->m_strIp == ip) {
      // Handle 0 counts as an open session; only negative values mean there is none.
      if (it->m_nLoginHandle >= 0) loggedOut.push_back(it->m_nLoginHandle);
      it = m_arrDevInfo.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<int> CDeviceList::DeleteChecked() {
  std::vector<int> loggedOut;
  // Going from the bottom up keeps the indexes of unvisited rows valid: deleting row 5 moves only
  // the rows below it, which are already done.
  for (int row = m_rows.Count() - 1; row >= 1; --row) {
    if (!m_rows.Checked(row)) continue;
    const std::string ip = m_rows.Text(row, 0);
    RememberDeleted(ip);
    RemoveRecords(ip, loggedOut);
    m_rows.Delete(row);
  }
  // Only "Select All" is left, so its tick and the flag are cleared; otherwise the next click on
  // it would switch to off.
  if (m_rows.Count() == 1) {
    m_rows.SetChecked(0, false);
    m_bSelectAll = false;
  }
  return loggedOut;
}

void CDeviceList::CheckBoxClicked(int row) {
  const int count = m_rows.Count();
  if (row < 0 || row >= count) return;
  if (row == 0) {
    m_bSelectAll = !m_bSelectAll;
    for (int r = 1; r < count; ++r) m_rows.SetChecked(r, m_bSelectAll);
    return;
  }
  // The box still shows its old state, so the new one is its opposite, and the loop below leaves
  // this row out. With rows 1 and 2 ticked, ticking row 3 as the last one also ticks row 0. Row 0
  // then stays ticked until the last device row is unticked.
  const bool turningOn = !m_rows.Checked(row);
  bool othersChecked = true;  // every other device row checked
  bool anyOtherChecked = false;
  for (int r = 1; r < count; ++r) {
    if (r == row) continue;
    const bool on = m_rows.Checked(r);
    othersChecked = othersChecked && on;
    anyOtherChecked = anyOtherChecked || on;
  }
  m_rows.SetSelected(row, turningOn);
  if (turningOn && othersChecked) {
    m_rows.SetChecked(0, true);
    m_bSelectAll = true;
  } else if (!turningOn && !anyOtherChecked) {
    m_rows.SetChecked(0, false);
    m_bSelectAll = false;
  }
}

CDeviceList::AddResult CDeviceList::Edit(int sel, const SDeviceEntry& entry, std::vector<int>& loggedOut) {
  if (entry.ip.empty()) return AddResult::Empty;
  if (!tessaly::IsIpv4Address(entry.ip)) return AddResult::Invalid;
  const std::string selIp = sel >= 0 && sel < m_rows.Count() ? m_rows.Text(sel, 0) : std::string();
  const bool keepsIp = sel >= 1 && entry.ip == selIp;
  // Two rows with one IP would share one record; an edit onto another device's IP is refused.
  const int holder = FindRow(entry.ip);
  // All refusals come before the first change, so a refused edit leaves rows, records and
  // loggedOut as they were.
  if (holder >= 0 && !(keepsIp && holder == sel)) return AddResult::Existed;
  if (keepsIp) {
    // With the IP kept, the old row and record go first, so InsertDeviceRow builds a new record
    // from the entry. The row moves to position 1.
    RememberDeleted(selIp);
    RemoveRecords(selIp, loggedOut);
    m_rows.Delete(sel);
  }
  InsertDeviceRow(entry);
  return AddResult::Added;
}

bool CDeviceList::ModelAccepted(const std::string& model) {
  // Index 3 is the character after "TQ-": "TQ-R8" passes here, while "TQ-X8" and the too short
  // "TQ-" are refused.
  if (model.rfind("TQ", 0) == 0 && (model.size() < 4 || model[3] != 'R')) return false;
  if (!model.empty() && (model[0] == 'N' || model[0] == 'e' || model[0] == 't')) return false;
  return model.find("TQ-R") != std::string::npos;
}

bool CDeviceList::AddDiscovered(const std::string& ip, const std::string& model, const std::string& version,
                                const std::string& serial, const std::string& defaultPassword) {
  if (!ModelAccepted(model)) return false;
  if (!tessaly::IsIpv4Address(ip)) return false;
  // Only discovery consults the deleted addresses; a manual add or an import can still list such a
  // device.
  if (std::find(m_arrDeletedIp.begin(), m_arrDeletedIp.end(), ip) != m_arrDeletedIp.end()) return false;
  if (FindRow(ip) >= 0) return false;
  const int row = m_rows.Count();
  m_rows.Insert(row, ip);
  m_rows.SetText(row, 1, model);
  m_rows.SetText(row, 2, version);
  m_rows.SetText(row, 3, serial);
  m_arrDevInfo.emplace_back(ip, res::kDefaultUser, defaultPassword, 2001, kSourceDiscovered);
  return true;
}

int CDeviceList::Import(const std::vector<SListFileEntry>& entries, const std::string& defaultPassword) {
  int added = 0;
  for (const SListFileEntry& entry : entries) {
    // Rows added earlier in this loop count too, so an address repeated in the file is taken once.
    // As each entry goes in at row 1, file order A, B, C ends up as C, B, A.
    if (!tessaly::IsIpv4Address(entry.ip) || FindRow(entry.ip) >= 0) continue;
    InsertDeviceRow(SDeviceEntry{entry.ip, entry.model, res::kDefaultUser, defaultPassword, 2001});
    ++added;
  }
  return added;
}

void CDeviceList::InsertConfiguredRow(const std::string& ip) {
  if (!tessaly::IsIpv4Address(ip) || FindRow(ip) >= 0) return;
  m_rows.Insert(1, ip);
  // The unknown model in column 1 is what makes RowColour paint this row yellow.
  for (int column = 1; column < 4; ++column) m_rows.SetText(1, column, res::kUnknown);
}

std::optional<std::string> CDeviceList::WebAddress(int row) const {
  if (row <= 0 || row >= m_rows.Count()) return std::nullopt;
  const std::string ip = m_rows.Text(row, 0);
  // The row text only ever becomes the host of the address.
  if (!tessaly::IsIpv4Address(ip)) return std::nullopt;
  const int index = FindRecord(ip);
  // The record's port only selects the scheme; the address carries kWebPagePort either way. A row
  // without a record gets https.
  const bool plain = index >= 0 && m_arrDevInfo[static_cast<size_t>(index)].m_nPort == kPlainHttpPort;
  return std::string(plain ? "http://" : "https://") + ip + ":" + std::to_string(kWebPagePort);
}

SRgb CDeviceList::RowColour(int row) const {
  if (m_rows.Text(row, 1) == res::kUnknown) return kRowYellow;
  return row % 2 ? kRowGrey : kRowWhite;
}

std::vector<tagAddDevInfo> CDeviceList::CheckedRecords() const {
  std::vector<tagAddDevInfo> out;
  for (int row = 1; row < m_rows.Count(); ++row) {
    if (!m_rows.Checked(row)) continue;
    const int index = FindRecord(m_rows.Text(row, 0));
    // Rows without a record, such as those from InsertConfiguredRow, are passed over, so the
    // result can be shorter than the number of ticked rows.
    if (index >= 0) out.push_back(m_arrDevInfo[static_cast<size_t>(index)]);
  }
  return out;
}
