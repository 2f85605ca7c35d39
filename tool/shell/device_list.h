// The rules of the device list: rows and records matched by IP text, Manual Add, Delete, the
// "Select All" row, the edit, the web address and the row colours. No widgets here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/add_dev_info.h"
#include "shell/device_list_file.h"
#include "shell/device_rows.h"

// What the device dialog returned.
struct SDeviceEntry {
  std::string ip;
  std::string model;
  std::string user;
  std::string password;
  int port = 0;
};

struct SRgb {
  std::uint8_t r, g, b;
  bool operator==(const SRgb&) const = default;
};

inline constexpr SRgb kRowYellow{255, 255, 0};
inline constexpr SRgb kRowGrey{169, 169, 169};
inline constexpr SRgb kRowWhite{255, 255, 255};
inline constexpr int kWebPagePort = 2004;
inline constexpr int kPlainHttpPort = 8006;

class CDeviceList {
 public:
  enum class AddResult { Added, Empty, Invalid, Existed };

  explicit CDeviceList(IDeviceRows& rows) : m_rows(rows) {}

  // Row 0 "Select All".
  void SetUp();

  // Index of the first record with this IP text, or -1.
  int FindRecord(const std::string& ip) const;
  // The record of a device row (found by its IP text), or null.
  tagAddDevInfo* RecordOfRow(int row);

  // Manual Add of the device dialog's result. A refused IP leaves everything unchanged.
  AddResult ManualAdd(const SDeviceEntry& entry);

  // Deletes the checked device rows from the last up and their records; the session handles
  // of the removed records are returned, in the order met, for logging out.
  std::vector<int> DeleteChecked();

  // The check box of a row was clicked; the row's box still holds its state from before.
  void CheckBoxClicked(int row);

  // The right-click edit of row sel (the selection mark, -1 none) with the dialog's result.
  // Handles to log out go into loggedOut.
  AddResult Edit(int sel, const SDeviceEntry& entry, std::vector<int>& loggedOut);

  // A device reported by discovery; false when the device list refuses it.
  bool AddDiscovered(const std::string& ip, const std::string& model, const std::string& version,
                     const std::string& serial, const std::string& defaultPassword);

  // Entries of the device list file in file order, each new address at row 1 with the management
  // account; an address that already has a row is skipped. Returns the number of rows added.
  int Import(const std::vector<SListFileEntry>& entries, const std::string& defaultPassword);

  // A device the discovered-devices page gave this address: a row at 1 without a record.
  // Nothing when a row holds the address already.
  void InsertConfiguredRow(const std::string& ip);

  // The web page of a device row; nothing for row 0 or a row without a usable address.
  std::optional<std::string> WebAddress(int row) const;

  SRgb RowColour(int row) const;

  // The records of the checked device rows, in row order (the pages' selection).
  std::vector<tagAddDevInfo> CheckedRecords() const;

  const std::vector<tagAddDevInfo>& Records() const { return m_arrDevInfo; }
  std::vector<tagAddDevInfo>& Records() { return m_arrDevInfo; }
  const std::vector<std::string>& DeletedIps() const { return m_arrDeletedIp; }
  bool SelectAll() const { return m_bSelectAll; }
  void SetSelectAll(bool on) { m_bSelectAll = on; }
  // The device row whose column 0 holds this IP, or -1.
  int FindRow(const std::string& ip) const;

  // Model text a discovered device must carry to be listed.
  static bool ModelAccepted(const std::string& model);

 private:
  void RememberDeleted(const std::string& ip);
  void RemoveRecords(const std::string& ip, std::vector<int>& loggedOut);
  void InsertDeviceRow(const SDeviceEntry& entry);

  IDeviceRows& m_rows;
  std::vector<tagAddDevInfo> m_arrDevInfo;  // oldest first
  std::vector<std::string> m_arrDeletedIp;
  bool m_bSelectAll = false;
};
