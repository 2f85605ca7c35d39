// The upload steps both upgrade pages share: the clear-system package first where the program
// folder holds it, then a task's packages to one controller, in order, each followed by a pause.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "device/device_info.h"

// Packages above this size are preceded by the clear-system package.
inline constexpr long long kClearSystemThreshold = 20000000;

// A page's own texts for the upload steps; "%s" and "%d" are filled in order.
struct SUploadTexts {
  const char* missing = "";       // IP, package
  const char* uploading = "";     // the status between the IP and the package
  const char* uploadFailed = "";  // IP, package, the upload's result
  const char* uploaded = "";      // IP, package
  tessaly::Millis bigPackagePause{0};  // after the clear-system package sent before a big one
};

struct SUploadSteps {
  tessaly::IClock& clock;
  std::function<void(const std::string&)> status;  // the page's status line
  std::string clearPath;                           // the clear-system package's file
  const SUploadTexts& texts;
};

// The clear-system package when its file exists, then 2 s; its result is not used.
void SendClearSystemIfPresent(const SUploadSteps& steps, CDeviceInfo& device, std::string& out);

// The address a failure on one controller of a task names: the task's own for the device the
// task logged in to, the peer's own for the unit's second controller.
inline const std::string& ControllerIp(const std::string& taskIp, const CDeviceInfo& device,
                                       const CDeviceInfo& controller) {
  return &controller == &device ? taskIp : controller.m_strIp;
}

// The packages of dir to one controller, in order: 0 all sent, -2 a file missing, -3 an upload
// refused (out holds the line, naming controllerIp). The status lines name ip. size carries the
// size read last, from controller to controller.
int SendPackages(const SUploadSteps& steps, const std::string& ip, const std::string& controllerIp,
                 const std::vector<std::string>& packages, const std::string& dir, CDeviceInfo& controller,
                 long long& size, std::string& out);
