// A device reached through the appliance's management service (device port 2001).
#pragma once

#include "device/device_info.h"

// Holds one session id from Login until Logout or destruction. ConnectPeer needs that session and
// so has to follow Login. XmlRequest is not overridden, so the base class refuses it for this
// type.
class CDeviceQVX : public CDeviceInfo {
 public:
  using CDeviceInfo::CDeviceInfo;
  ~CDeviceQVX() override;

  int Login(std::string& error) override;
  int Logout(std::string& error) override;
  int Relogin(std::string& error) override;
  int Upgrade(const std::string& packageName, const std::string& packagePath, std::string& error) override;
  int DownloadLog(const std::string& folder, const std::string& ignored, std::string& error) override;
  int Reboot(const std::string& command, std::string& error) override;
  int ConnectPeer(std::string& error) override;
  int GetDeviceType() override;
};
