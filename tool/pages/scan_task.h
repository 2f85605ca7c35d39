// One device of a scan or detection run.
#pragma once

#include <memory>
#include <string>

#include "device/device_info.h"

struct CScanTask {
  CScanTask() = default;
  CScanTask(std::string ip, int status, std::string packagePath, std::string packageName,
            std::shared_ptr<CDeviceInfo> device)
      : m_strIp(std::move(ip)), m_nStatus(status), m_strPackagePath(std::move(packagePath)),
        m_strPackageName(std::move(packageName)), m_pDevice(std::move(device)) {}
  // Copies share the device object.

  std::string m_strIp;
  // Scan: 0 pending, 1 uploaded to every controller, -1 failed. Detection: 0 running (also
  // before its start request), 1 stopped (its task deleted on the device), -1 failed.
  int m_nStatus = 0;
  std::string m_strPackagePath;  // scan: the package file; detection: empty
  std::string m_strPackageName;  // scan: its file name; detection: the task id once started
  std::shared_ptr<CDeviceInfo> m_pDevice;
};
