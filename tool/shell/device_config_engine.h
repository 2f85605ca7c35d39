// The rules of the discovered-devices page without its window: the listed devices with their
// own copies of the discovery records, the row click, the self-check texts, the single-device
// network setting and the clear.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/device_rows.h"
#include "shell/discovery.h"

// One listed device, held by value.
struct SRawDeviceInfo {
  std::string m_strSerial;  // shown serial: the serial, with "-A" or "-B" for one controller of a unit
  std::string m_strMac;
  SFoundDevice m_record;  // the page's own copy of the record it was listed from
};

// What the self-check fields show.
struct SSelfCheckTexts {
  enum class BadDiskButton { Disable, Enable, Keep };
  int progress = 0;
  std::string disks, temperature, fan, ports, memory, power;  // fields 1088, 1083, 1084, 1085, 1086, 1087
  BadDiskButton badDisk = BadDiskButton::Keep;
};

inline constexpr int kNoSelRow = 1000;

// The addresses a device has before anyone set it up; the page shows "未配置" for them and the
// main list takes no device at one.
bool IsUnconfiguredAddress(const std::string& ip);

class CDeviceConfigEngine {
 public:
  CDeviceConfigEngine(IDeviceRows& rows, IDiscovery& discovery) : m_rows(rows), m_discovery(discovery) {}

  // Row 0 "全选".
  void SetUp();
  // A reported device; false when it is not listed (listed already, or not a device to set up).
  bool AddRawDevice(const SFoundDevice& record);
  // Every row, the "全选" row included, and every device.
  void ClearDiscoveredDevices();
  // The rescan: clear, forget what discovery heard, report while the flag is set, inquire.
  void Rescan();

  // The device whose shown serial the row holds: the first one, or with last the last one.
  const SRawDeviceInfo* DeviceOfRow(int row, bool last = false) const;
  const SRawDeviceInfo* DeviceOfSerial(const std::string& serial) const;
  const SRawDeviceInfo* DeviceOfMac(const std::string& mac) const;
  // The row click; the device clicked, when the row has one.
  const SRawDeviceInfo* Click(int row);
  // Empty fields when the selected row has no device or the device does not answer.
  SSelfCheckTexts SelfCheck();
  void Locate();
  void LocateBadDisks(const std::string& mac);

  // The network parameters of one device, with what its record carries over.
  static SNetParam NetParamFor(const SFoundDevice& record, const std::string& ip, const std::string& mask,
                               const std::string& gateway, bool single);
  // The single-device setting of the device with this MAC (the one clicked); 1 done.
  int ManualConfig(const std::string& mac, const std::string& ip, const std::string& mask, const std::string& gateway);
  // The device of the selected row, for the manual setting: rows 0 to 999, the "全选" row none.
  const SRawDeviceInfo* ManualTarget() const;

  int CheckedRowCount() const;
  IDeviceRows& Rows() { return m_rows; }
  IDiscovery& Discovery() { return m_discovery; }
  bool RescanFlag() const { return m_bRescan; }
  // What discovery reports from now on is the main list's again.
  void EndRescan() { m_bRescan = false; }
  int SelRow() const { return m_nSelRow; }
  const std::vector<SRawDeviceInfo>& Devices() const { return m_arrRawDevice; }

  static std::string ShownSerial(const SFoundDevice& record);
  // Column 2: the address, or "未配置" for the addresses of a device not yet set up.
  static std::string ShownAddress(const std::string& ip);

 private:
  IDeviceRows& m_rows;
  IDiscovery& m_discovery;
  std::vector<SRawDeviceInfo> m_arrRawDevice;
  bool m_bRescan = false;  // set by the rescan, cleared by the main window's Auto Detect
  int m_nSelRow = kNoSelRow;
};
