/*
 * Turns a port number into a logged-in device object: 2001 gives a CDeviceQVX, which also logs in
 * to its cluster peer, and 8000 a CDeviceSDK. Other ports are refused without contacting the
 * device.
 */
#include "device/connect_device.h"

#include "device/device_qvx.h"
#include "device/device_sdk.h"

namespace {
const char* const kNoProtocol = "[ERR] 未能探测到IP为的设备可接受的连接协议";
}

std::unique_ptr<CDeviceInfo> ConnectDevice(const std::string& ip, const std::string& user,
                                           const std::string& password, int port, std::string& error,
                                           tessaly::IClock& clock, tessaly::Millis sdk_wait_limit) {
  if (port == 2001) {
    auto device = std::make_unique<CDeviceQVX>(ip, user, password, 2001, clock);
    if (device->Login(error) == -1) {
      error = kNoProtocol + error;
      return nullptr;
    }
    if (device->ConnectPeer(error) == -1) {
      // Logout gets its own string so that the reason ConnectPeer left in error reaches the
      // caller.
      std::string scratch;
      device->Logout(scratch);
      return nullptr;
    }
    return device;
  }
  if (port == 8000) {
    auto device = std::make_unique<CDeviceSDK>(ip, user, password, 8000, clock);
    device->SetStateWaitLimit(sdk_wait_limit);
    if (device->Login(error) == -1) {
      error = "登录用户名及密码错误，IP：" + ip + error;
      return nullptr;
    }
    return device;
  }
  error = kNoProtocol + error;
  return nullptr;
}
