// The records that every run page shares: failed logins, the devices a run is given, the worker
// parameter, and the device factory a page is handed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_info.h"

// A device of a run whose connection failed.
struct SFailDeviceInfo {
  SFailDeviceInfo() = default;
  SFailDeviceInfo(std::string ip, std::string reason, int code)
      : m_strIp(std::move(ip)), m_strReason(std::move(reason)), m_nCode(code) {}

  std::string m_strIp;
  std::string m_strReason;  // the device factory's text, shown unchanged
  int m_nCode = -16;        // runs store 0; nothing shows it
};

// A checked device row with its record, as the main window hands it to a page.
struct SRunDevice {
  std::string m_strIp;
  std::string m_strUser;
  std::string m_strPassword;
  int m_nPort = 0;
};

// The checked rows of any record type carrying the device record's four fields.
template <class Records>
std::vector<SRunDevice> RunDevicesFrom(const Records& records) {
  std::vector<SRunDevice> out;
  for (const auto& r : records) out.push_back({r.m_strIp, r.m_strUser, r.m_strPassword, r.m_nPort});
  return out;
}

// Whether one of a run's tasks holds ip: as its own address, its device's, or that device's
// peer's. TTask carries m_strIp and m_pDevice.
template <class Tasks>
bool TasksHoldIp(const Tasks& tasks, const std::string& ip) {
  for (const auto& task : tasks) {
    if (task.m_strIp == ip) return true;
    const CDeviceInfo* device = task.m_pDevice.get();
    if (!device) continue;
    if (device->m_strIp == ip) return true;
    if (device->m_pPeer && device->m_pPeer->m_strIp == ip) return true;
  }
  return false;
}

// The device factory: a logged-in device, or null with the reason in error.
using DeviceConnector = std::function<std::unique_ptr<CDeviceInfo>(
    const std::string& ip, const std::string& user, const std::string& password, int port, std::string& error)>;

// The parameter of one worker: a contiguous slice of the page's task array.
template <class TPage>
struct SWorkerSlice {
  int m_nFirst = 0;
  int m_nCount = 0;
  TPage* m_pPage = nullptr;
};

// Slice sizes in start order: at most five, the first n % 5 one larger.
std::vector<int> SliceSizes(int tasks);
