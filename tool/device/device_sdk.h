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
  // How long an upgrade or download may report that it still runs before it counts as failed,
  // so that a device stuck in one state cannot hold its run (and the page) for ever.
  static constexpr tessaly::Millis kDefaultStateWaitLimit{60 * 60 * 1000};
  void SetStateWaitLimit(tessaly::Millis limit) { m_stateWaitLimit = limit; }
  // Request line and body are copied into buffers of this size, terminator included.
  static constexpr size_t kXmlCopySize = 1024;
  // Large enough for a detection result with many disks; kXmlReplyMax and the terminator.
  static constexpr size_t kXmlReplySize = kXmlReplyMax + 1;

 private:
  int WaitUpgradeState(int handle, std::string& error);
  int WaitDownloadState(int handle, std::string& error);
  // False once the wait begun at start has lasted its limit.
  bool MayWaitOn(tessaly::Millis start);

  tessaly::Millis m_stateWaitLimit = kDefaultStateWaitLimit;
};

// The SDK's last failure as a text for the engineer (code 1 gives an empty text).
std::string GetSdkErrorText();
