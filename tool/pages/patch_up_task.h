// One device of a patch-upgrade run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/device_info.h"

struct CPatchUpTask {
  CPatchUpTask() = default;
  CPatchUpTask(std::string ip, int status, std::vector<std::string> packages, std::string dir,
               std::shared_ptr<CDeviceInfo> device)
      : m_strIp(std::move(ip)), m_nStatus(status), m_arrPackages(std::move(packages)), m_strDir(std::move(dir)),
        m_pDevice(std::move(device)) {}
  // Copies share the device object.

  std::string m_strIp;
  int m_nStatus = 0;  // 0 pending, 1 done, -1 failed
  std::vector<std::string> m_arrPackages;  // in upload order
  std::string m_strDir;                    // the folder holding them
  std::shared_ptr<CDeviceInfo> m_pDevice;
};
