/*
 * Supplies the refusing defaults behind the device classes: an operation that a class does not
 * override fails with -1 or false, so callers can use one interface for both kinds of device.
 */
#include "device/device_info.h"

#include <utility>

CDeviceInfo::CDeviceInfo(std::string ip, std::string user, std::string password, int port,
                         tessaly::IClock& clock)
    : m_strIp(std::move(ip)),
      m_strUser(std::move(user)),
      m_strPassword(std::move(password)),
      m_nPort(port),
      m_clock(clock) {}

CDeviceInfo::~CDeviceInfo() = default;

int CDeviceInfo::Login(std::string&) { return -1; }
int CDeviceInfo::Logout(std::string&) { return -1; }
int CDeviceInfo::Relogin(std::string&) { return -1; }

// Both calls are virtual and reach the derived class. The result of Logout is ignored, so a dead
// session does not prevent the new login.
int CDeviceInfo::LogoutThenLogin(std::string& error) {
  std::string scratch;
  Logout(scratch);
  return Login(error);
}
int CDeviceInfo::Upgrade(const std::string&, const std::string&, std::string&) { return -1; }
int CDeviceInfo::DownloadLog(const std::string&, const std::string&, std::string&) { return -1; }
int CDeviceInfo::Reboot(const std::string&, std::string&) { return -1; }

bool CDeviceInfo::XmlRequest(const char*, const char*, std::string*, std::string& error) {
  error = "此设备类型不支持设备检测";
  return false;
}

int CDeviceInfo::ConnectPeer(std::string&) { return -1; }
int CDeviceInfo::GetDeviceType() { return kDeviceTypeBase; }
