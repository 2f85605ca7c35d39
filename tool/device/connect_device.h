// The device factory: picks the device class by port and logs in.
#pragma once

#include <memory>
#include <string>

#include "common/clock.h"
#include "device/device_info.h"
#include "device/device_sdk.h"

// A logged-in device object, or null with the reason in error (callers pass it empty).
// sdk_wait_limit bounds each upgrade or download wait of a vendor-SDK device.
std::unique_ptr<CDeviceInfo> ConnectDevice(const std::string& ip, const std::string& user,
                                           const std::string& password, int port, std::string& error,
                                           tessaly::IClock& clock = tessaly::DefaultClock(),
                                           tessaly::Millis sdk_wait_limit = CDeviceSDK::kDefaultStateWaitLimit);
