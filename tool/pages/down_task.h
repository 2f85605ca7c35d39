// One device of a log-download run.
#pragma once

#include <memory>
#include <string>

#include "device/device_info.h"

struct CDownTask {
  CDownTask() = default;
  CDownTask(std::string ip, int status, std::string dir, std::string text, std::shared_ptr<CDeviceInfo> device)
      : m_strIp(std::move(ip)), m_nStatus(status), m_strDir(std::move(dir)), m_strText(std::move(text)),
        m_pDevice(std::move(device)) {}
  // Copies share the device object.

  std::string m_strIp;
  int m_nStatus = 0;     // 0 pending, 1 done, -1 failed
  std::string m_strDir;  // the run folder, ending with a separator
  std::string m_strText;  // empty in every run
  std::shared_ptr<CDeviceInfo> m_pDevice;
};
