// A device reached through the vendor network SDK (device port 8000).
#pragma once

#include "device/device_info.h"

class CDeviceSDK : public CDeviceInfo {
 public:
  using CDeviceInfo::CDeviceInfo;
  ~CDeviceSDK() override;

  int Login(std::string& error) override;
  int Logout(std::string& error) override;
  int Relogin(std::string& error) override;
  int Upgrade(const std::string& packageName, const std::string& packagePath, std::string& error) override;
  int DownloadLog(const std::string& folder, const std::string& ignored, std::string& error) override;
  int Reboot(const std::string& command, std::string& error) override;
  bool XmlRequest(const char* requestLine, const char* body, std::string* reply, std::string& error) override;
  int GetDeviceType() override;

  // Pause between two state queries of a running upgrade or download.
  static constexpr tessaly::Millis kStatePollPause{1000};
  // Request line and body are copied into buffers of this size, terminator included.
  static constexpr size_t kXmlCopySize = 1024;
  static constexpr size_t kXmlReplySize = 4096;

 private:
  int WaitUpgradeState(int handle, std::string& error);
  int WaitDownloadState(int handle, std::string& error);
};

// The SDK's last failure as a text for the engineer (code 1 gives an empty text).
std::string GetSdkErrorText();
