// The device object of one appliance: the common base of the management-service and SDK devices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/clock.h"

class CDeviceInfo {
 public:
  CDeviceInfo(std::string ip, std::string user, std::string password, int port,
              tessaly::IClock& clock = tessaly::DefaultClock());
  CDeviceInfo(const CDeviceInfo&) = delete;
  CDeviceInfo& operator=(const CDeviceInfo&) = delete;

  // The nine operations, in their slot order. Results: 0 success; texts for the engineer.
  virtual int Login(std::string& error);
  virtual int Logout(std::string& error);
  virtual int Relogin(std::string& error);
  virtual int Upgrade(const std::string& packageName, const std::string& packagePath, std::string& error);
  virtual int DownloadLog(const std::string& folder, const std::string& ignored, std::string& error);
  virtual int Reboot(const std::string& command, std::string& error);
  // requestLine and body may be null; reply, when given, receives at most kXmlReplyMax bytes.
  virtual bool XmlRequest(const char* requestLine, const char* body, std::string* reply, std::string& error);
  // A reply of this length filled the whole reply buffer and may have been cut.
  static constexpr size_t kXmlReplyMax = 65535;
  virtual int ConnectPeer(std::string& error);
  virtual int GetDeviceType();

  // Owned peers go with their object; a logged-in session ends with the object that holds it.
  virtual ~CDeviceInfo();

  std::string m_strIp;
  std::string m_strUser;
  std::string m_strPassword;
  int m_nPort;
  int m_nSessionId = -1;
  int m_lLoginId = -1;
  std::string m_strOriginalIp;
  std::unique_ptr<CDeviceInfo> m_pPeer;

 protected:
  // Relogin of the classes that can log in: Logout (its text dropped), then Login.
  int LogoutThenLogin(std::string& error);

  tessaly::IClock& m_clock;
};

// Device type answers of GetDeviceType.
constexpr int kDeviceTypeQvx = 0;
constexpr int kDeviceTypeSdk = 1;
constexpr int kDeviceTypeBase = 16;
