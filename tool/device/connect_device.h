// The device factory: picks the device class by port and logs in.
#pragma once

#include <memory>
#include <string>

#include "common/clock.h"
#include "device/device_info.h"

// A logged-in device object, or null with the reason in error (callers pass it empty).
std::unique_ptr<CDeviceInfo> ConnectDevice(const std::string& ip, const std::string& user,
                                           const std::string& password, int port, std::string& error,
                                           tessaly::IClock& clock = tessaly::DefaultClock());
